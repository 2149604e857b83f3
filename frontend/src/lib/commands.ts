// One thin wrapper per native command. Arguments go through unchanged (minus
// the keys without a value) and results come back unchanged; screens decide
// what a rejection means.
import { invoke, withValues } from "./ipc";
import type {
  AiProvider,
  AiSettings,
  AttachmentFile,
  AuthState,
  ChatMessage,
  ContactMemory,
  DeleteConversationResult,
  DetectedProvider,
  GetAppointmentsResult,
  GetContactResult,
  GetMessagesResult,
  GetParticipantsResult,
  GetPhoneNumbersResult,
  GhlContactNote,
  GhlContactTask,
  GhlEmailMessage,
  GhlSendMessageRequest,
  GhlTranscriptSentence,
  Location,
  Me,
  MemoryRevision,
  SearchContactsRequest,
  SearchContactsResult,
  SearchConversationsResult,
  SendMessageResult,
  UpdateConversationResult,
  UploadedFiles,
} from "./types";

// Account session

export const getAuthState = () => invoke<AuthState>("get_auth_state");

export const restoreSession = (token: string) => invoke<null>("restore_session", { token });

export const beginSignIn = () => invoke<null>("begin_sign_in");

/** Resolves with the session token once the browser sign-in comes back. */
export const waitForSignIn = () => invoke<string>("wait_for_sign_in");

export const requestSignInCode = (email: string) => invoke<null>("request_sign_in_code", { email });

/** Resolves with the session token. */
export const verifySignInCode = (email: string, code: string) =>
  invoke<string>("verify_sign_in_code", { email, code });

export const listLocations = () => invoke<Location[]>("list_locations");

export const signOut = () => invoke<null>("sign_out");

export const getMe = () => invoke<Me>("get_me");

// Session token in the platform's protected storage (never web storage).

export const saveSessionToken = (token: string) => invoke<null>("save_session_token", { token });

export const loadSessionToken = () => invoke<string | null>("load_session_token");

export const clearSessionToken = () => invoke<null>("clear_session_token");

// Conversations and messages

/** Give no query for an empty search text: the key is then left out. */
export const searchConversations = (args: { locationId: string; query?: string; status?: string; limit?: number }) =>
  invoke<SearchConversationsResult>("search_conversations", withValues(args));

export const getMessages = (args: {
  locationId: string;
  conversationId: string;
  lastMessageId?: string;
  limit?: number;
}) => invoke<GetMessagesResult>("get_messages", withValues(args));

/** The CRM requires the conversation's location in the body of every update. */
export const updateConversation = (
  locationId: string,
  conversationId: string,
  request: { locationId: string; starred?: boolean },
) =>
  invoke<UpdateConversationResult>("update_conversation", {
    locationId,
    conversationId,
    request: withValues(request),
  });

export const deleteConversation = (locationId: string, conversationId: string) =>
  invoke<DeleteConversationResult>("delete_conversation", { locationId, conversationId });

export const getParticipants = (locationId: string, conversationId: string) =>
  invoke<GetParticipantsResult>("get_participants", { locationId, conversationId });

export const getEmailMessage = (locationId: string, emailMessageId: string) =>
  invoke<GhlEmailMessage>("get_email_message", { locationId, emailMessageId });

export const getTranscription = (locationId: string, messageId: string) =>
  invoke<GhlTranscriptSentence[]>("get_transcription", { locationId, messageId });

/** Resolves with the recording's bytes as standard base64. */
export const downloadRecording = (locationId: string, messageId: string) =>
  invoke<string>("download_recording", { locationId, messageId });

export const getPhoneNumbers = (locationId: string) => invoke<GetPhoneNumbersResult>("get_phone_numbers", { locationId });

export const uploadFileAttachments = (
  locationId: string,
  conversationId: string,
  contactId: string,
  files: AttachmentFile[],
) => invoke<UploadedFiles>("upload_file_attachments", { locationId, conversationId, contactId, files });

export const sendMessage = (locationId: string, request: GhlSendMessageRequest) =>
  invoke<SendMessageResult>("send_message", { locationId, request: withValues(request) });

// Contacts

export const getContact = (locationId: string, contactId: string) =>
  invoke<GetContactResult>("get_contact", { locationId, contactId });

export const getNotes = (locationId: string, contactId: string) =>
  invoke<{ notes: GhlContactNote[] }>("get_notes", { locationId, contactId });

export const getTasks = (locationId: string, contactId: string) =>
  invoke<{ tasks: GhlContactTask[] }>("get_tasks", { locationId, contactId });

export const getAppointments = (locationId: string, contactId: string) =>
  invoke<GetAppointmentsResult>("get_appointments", { locationId, contactId });

export const createNote = (locationId: string, contactId: string, request: { body: string }) =>
  invoke<{ note: GhlContactNote | null }>("create_note", { locationId, contactId, request });

export const searchContacts = (locationId: string, request: SearchContactsRequest) =>
  invoke<SearchContactsResult>("search_contacts", { locationId, request: withValues(request) });

// Local AI assistant

export const aiDetectProviders = () => invoke<DetectedProvider[]>("ai_detect_providers");

export const aiGetSettings = () => invoke<AiSettings>("ai_get_settings");

export const aiSetSettings = (args: { provider?: AiProvider; model?: string; memoryEnabled: boolean }) =>
  invoke<null>("ai_set_settings", withValues(args));

// contactId is the one key sent as null rather than left out: the native side
// takes null as "this conversation has no contact".
export const aiGenerateDraft = (args: {
  locationId: string;
  conversationId: string;
  contactId: string | null;
  channel: string;
  messages: ChatMessage[];
}) => invoke<string>("ai_generate_draft", { ...args, contactId: args.contactId ?? null });

export const aiSummarizeConversation = (args: {
  locationId: string;
  conversationId: string;
  contactId: string | null;
  messages: ChatMessage[];
  force: boolean;
}) => invoke<string>("ai_summarize_conversation", { ...args, contactId: args.contactId ?? null });

export const aiGetContactMemory = (locationId: string, contactId: string) =>
  invoke<ContactMemory | null>("ai_get_contact_memory", { locationId, contactId });

export const aiUpdateContactMemory = (locationId: string, contactId: string, content: string) =>
  invoke<null>("ai_update_contact_memory", { locationId, contactId, content });

export const aiListMemoryRevisions = (locationId: string, contactId: string) =>
  invoke<MemoryRevision[]>("ai_list_memory_revisions", { locationId, contactId });
