// Builders of the records the native side writes: every key present, null
// unless the test gives it.
import type { GhlConversation, GhlMessage } from "@/lib/types";

export function conversation(fields: Partial<GhlConversation> & { id: string }): GhlConversation {
  return {
    locationId: null,
    contactId: null,
    type: null,
    unreadCount: null,
    lastMessageBody: null,
    lastMessageType: null,
    lastMessageDate: null,
    lastMessageDirection: null,
    lastOutboundMessageAction: null,
    starred: null,
    dezar: null,
    assignedTo: null,
    userId: null,
    fullName: null,
    contactName: null,
    phone: null,
    email: null,
    dateUpdated: null,
    dateAdded: null,
    followers: null,
    mentions: null,
    isLastMessageInternalComment: null,
    ...fields,
  };
}

export function message(fields: Partial<GhlMessage> & { id: string }): GhlMessage {
  return {
    conversationId: "c1",
    type: null,
    body: null,
    direction: null,
    status: null,
    dateAdded: null,
    dateUpdated: null,
    userId: null,
    attachments: null,
    messageType: null,
    source: null,
    contentType: null,
    meta: null,
    subject: null,
    html: null,
    emailMessageId: null,
    from: null,
    to: null,
    locationId: null,
    contactId: null,
    ...fields,
  };
}
