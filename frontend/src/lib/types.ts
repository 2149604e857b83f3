// Records exchanged with the native side, in the JSON shape it writes.
// Keys the native side always writes are typed as `T | null`.

export interface Location {
  locationId: string;
  locationName: string;
}

export interface AuthState {
  signedIn: boolean;
}

export interface Me {
  name: string;
  email: string;
}

export interface GhlMeta {
  total?: number | null;
  currentPage?: number | null;
  nextPage?: number | null;
  prevPage?: number | null;
  [key: string]: unknown;
}

export interface GhlConversation {
  id: string;
  locationId: string | null;
  contactId: string | null;
  type: string | null;
  unreadCount: number | null;
  lastMessageBody: string | null;
  lastMessageType: string | null;
  lastMessageDate: number | null;
  lastMessageDirection: string | null;
  lastOutboundMessageAction: string | null;
  starred: boolean | null;
  dezar: boolean | null;
  assignedTo: string | null;
  userId: string | null;
  fullName: string | null;
  contactName: string | null;
  phone: string | null;
  email: string | null;
  dateUpdated: number | null;
  dateAdded: number | null;
  followers: string[] | null;
  mentions: string[] | null;
  isLastMessageInternalComment: boolean | null;
}

export interface SearchConversationsResult {
  conversations: GhlConversation[];
  meta: GhlMeta | null;
  total: number | null;
}

export interface GhlMessageMeta {
  email: unknown;
  callDuration: unknown;
  callStatus: unknown;
}

export interface GhlMessage {
  id: string;
  conversationId: string;
  type: number | null;
  body: string | null;
  direction: string | null;
  status: string | null;
  dateAdded: string | null;
  dateUpdated: string | null;
  userId: string | null;
  attachments: string[] | null;
  messageType: string | null;
  source: string | null;
  contentType: string | null;
  meta: GhlMessageMeta | null;
  subject: string | null;
  html: string | null;
  emailMessageId: string | null;
  from: string | null;
  to: string | null;
  locationId: string | null;
  contactId: string | null;
}

export interface GetMessagesResult {
  messages: {
    lastMessageId: string | null;
    nextPage: boolean | null;
    messages: GhlMessage[];
  };
}

export interface GhlSendMessageRequest {
  type?: string;
  message?: string;
  contactId?: string;
  conversationId?: string;
  subject?: string;
  html?: string;
  emailTo?: string;
  emailFrom?: string;
  emailCc?: string[];
  emailBcc?: string[];
  attachments?: string[];
  threadId?: string;
  fromNumber?: string;
  toNumber?: string;
}

export interface SendMessageResult {
  message: GhlMessage | null;
  messageId: string | null;
}

export interface UpdateConversationResult {
  conversation: GhlConversation | null;
  id: string | null;
}

export interface DeleteConversationResult {
  succeeded: boolean | null;
  success: boolean | null;
}

export interface GhlParticipant {
  userId: string | null;
  name: string | null;
  email: string | null;
  phone: string | null;
  type: string | null;
}

export interface GetParticipantsResult {
  participants: GhlParticipant[] | null;
}

export interface GhlEmailMessage {
  id: string;
  altId: string | null;
  threadId: string | null;
  locationId: string | null;
  contactId: string | null;
  conversationId: string | null;
  dateAdded: string | null;
  subject: string | null;
  body: string | null;
  direction: string | null;
  status: string | null;
  contentType: string | null;
  attachments: string[] | null;
  provider: string | null;
  from: string | null;
  to: string[] | null;
  cc: string[] | null;
  bcc: string[] | null;
  replyToMessageId: string | null;
  source: string | null;
  conversationProviderId: string | null;
}

export interface GhlTranscriptSentence {
  mediaChannel: number | null;
  sentenceIndex: number | null;
  startTime: number | null;
  endTime: number | null;
  transcript: string | null;
  confidence: number | null;
}

export interface GhlPhoneNumber {
  sid: string | null;
  phoneNumber: string | null;
  friendlyName: string | null;
  locationId: string | null;
  subAccountSid: string | null;
  capabilities: { voice: boolean | null; sms: boolean | null; mms: boolean | null } | null;
  type: string | null;
  availabilityStatus: string | null;
}

export interface GetPhoneNumbersResult {
  phoneNumbers: GhlPhoneNumber[];
}

/** One picked file, ready for upload_file_attachments. */
export interface AttachmentFile {
  fileName: string;
  mimeType: string;
  dataBase64: string;
}

/** Map from the CRM's upload key to the uploaded file's URL. */
export type UploadedFiles = Record<string, string>;

export interface GhlContact {
  /** Null only in a contact read by its own id whose answer left the id out. */
  id: string | null;
  name: string | null;
  firstName: string | null;
  lastName: string | null;
  companyName: string | null;
  email: string | null;
  phone: string | null;
  tags: string[] | null;
  [key: string]: unknown;
}

export interface GetContactResult {
  contact: GhlContact | null;
  matchingField: string | null;
}

export interface GhlContactNote {
  id: string;
  body: string | null;
  userId: string | null;
  dateAdded: string | null;
  contactId: string | null;
  title: string | null;
  color: string | null;
  pinned: boolean | null;
}

export interface GhlContactTask {
  id: string;
  title: string | null;
  body: string | null;
  assignedTo: string | null;
  dueDate: string | null;
  completed: boolean | null;
  contactId: string | null;
}

export interface GhlContactAppointment {
  id: string;
  title: string | null;
  startTime: string | null;
  endTime: string | null;
  status: string | null;
  calendarId: string | null;
  locationId: string | null;
  contactId: string | null;
  assignedUserId: string | null;
}

export interface GetAppointmentsResult {
  appointments: GhlContactAppointment[] | null;
  events: GhlContactAppointment[] | null;
}

export interface SearchContactsRequest {
  locationId?: string;
  query?: string;
  pageLimit?: number;
}

export interface SearchContactsResult {
  contacts: GhlContact[];
  meta: GhlMeta | null;
  total: number | null;
  count: number | null;
}

export type AiProvider = "lm-studio" | "ollama";

export interface DetectedProvider {
  provider: AiProvider;
  running: boolean;
  models: string[];
}

export interface AiSettings {
  provider: AiProvider | null;
  model: string | null;
  memoryEnabled: boolean;
}

export interface ChatMessage {
  role: string;
  content: string;
}

export type UpdatedBy = "user" | "model";

export interface ContactMemory {
  locationId: string;
  contactId: string;
  content: string;
  updatedAt: string;
  updatedBy: UpdatedBy;
  modelName: string | null;
}

export interface MemoryRevision {
  id: number;
  locationId: string;
  contactId: string;
  content: string;
  updatedAt: string;
  updatedBy: UpdatedBy;
  modelName: string | null;
  sourceConversationId: string | null;
}
