import type { ChatMessage, GhlMessage, GhlSendMessageRequest } from "@/lib/types";
import { splitAddressList, toEmailHtml } from "./messageFormat";

export type ComposerChannel = "SMS" | "Email" | "Internal Note";

/** Channels in the order the switch shows them. */
export function offeredChannels(hasContactPhone: boolean, hasContactEmail: boolean): ComposerChannel[] {
  const channels: ComposerChannel[] = [];
  if (hasContactPhone) channels.push("SMS");
  if (hasContactEmail) channels.push("Email");
  channels.push("Internal Note");
  return channels;
}

/** E-mail conversations open on Email, everything else on SMS, when offered; else the first offered. */
export function defaultChannel(
  conversationType: string | null | undefined,
  hasContactPhone: boolean,
  hasContactEmail: boolean,
): ComposerChannel {
  const offered = offeredChannels(hasContactPhone, hasContactEmail);
  const preferred: ComposerChannel = conversationType === "TYPE_EMAIL" ? "Email" : "SMS";
  return offered.includes(preferred) ? preferred : offered[0];
}

/** What the user wrote, as the composer and the new-message dialog hold it. */
export interface OutgoingMessage {
  channel: "SMS" | "Email";
  text: string;
  contactId?: string | null;
  conversationId?: string;
  subject: string;
  emailTo?: string | null;
  fromEmail: string;
  ccShown: boolean;
  ccText: string;
  bccText: string;
  threadId?: string | null;
  fromNumber?: string | null;
  toNumber?: string | null;
  attachments?: string[];
}

const nonEmpty = (value: string | null | undefined) => (value ? value : undefined);

const addressList = (shown: boolean, text: string) => {
  if (!shown) return undefined;
  const list = splitAddressList(text);
  return list.length > 0 ? list : undefined;
};

/** The send_message request; keys without a value stay undefined and are left out on the wire. */
export function buildSendRequest(m: OutgoingMessage): GhlSendMessageRequest {
  const common: GhlSendMessageRequest = {
    type: m.channel,
    // Sent as typed: empty when only files go out, never trimmed.
    message: m.text,
    conversationId: nonEmpty(m.conversationId),
    contactId: nonEmpty(m.contactId),
    attachments: m.attachments && m.attachments.length > 0 ? m.attachments : undefined,
  };
  if (m.channel === "SMS") {
    return { ...common, fromNumber: nonEmpty(m.fromNumber), toNumber: nonEmpty(m.toNumber) };
  }
  return {
    ...common,
    subject: nonEmpty(m.subject),
    html: toEmailHtml(m.text),
    emailTo: nonEmpty(m.emailTo),
    emailFrom: nonEmpty(m.fromEmail),
    emailCc: addressList(m.ccShown, m.ccText),
    emailBcc: addressList(m.ccShown, m.bccText),
    threadId: nonEmpty(m.threadId),
  };
}

/** The e-mail id of the newest message that has one, so a reply stays in its thread. */
export function newestEmailMessageId(messages: readonly GhlMessage[]): string | undefined {
  for (let i = messages.length - 1; i >= 0; i--) {
    const id = messages[i].emailMessageId;
    if (id) return id;
  }
  return undefined;
}

/** The thread as the AI sees it: the contact speaks as "user", we as "assistant". */
export function chatHistory(messages: readonly GhlMessage[]): ChatMessage[] {
  return messages.map((m) => ({
    role: m.direction === "inbound" ? "user" : "assistant",
    content: m.body ?? "",
  }));
}
