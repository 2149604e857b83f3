import type { ChatMessage, GhlMessage } from "@/lib/types";

type TypedMessage = Pick<GhlMessage, "messageType" | "type" | "contentType">;

/** The CRM's type text for a message: messageType, else the numeric type, else contentType. */
export function rawMessageType(m: TypedMessage): string | null {
  if (m.messageType) return m.messageType;
  if (typeof m.type === "number") return String(m.type);
  return m.contentType ?? null;
}

export function isVoicemail(m: TypedMessage): boolean {
  return /voicemail/i.test(rawMessageType(m) ?? "");
}

export function isEmail(m: TypedMessage): boolean {
  return /email/i.test(rawMessageType(m) ?? "") && !isVoicemail(m);
}

/** Whether the inline body is markup (the contentType test is case-sensitive). */
export function hasHtmlBody(m: Pick<GhlMessage, "html" | "contentType">): boolean {
  return !!m.html || (m.contentType ?? "").includes("html");
}

/** The thread as the AI sees it: inbound turns are the user's, everything else the assistant's. */
export function chatHistory(messages: GhlMessage[]): ChatMessage[] {
  return messages.map((m) => ({ role: m.direction === "inbound" ? "user" : "assistant", content: m.body ?? "" }));
}

/** Up to two upper-case initials; "Unknown contact" gives "UC". */
export function nameInitials(name: string): string {
  return name
    .split(" ")
    .filter((piece) => piece !== "")
    .slice(0, 2)
    .map((piece) => Array.from(piece)[0])
    .join("")
    .toUpperCase();
}

/** A short plain-text preview of an e-mail body: tags and bracketed links removed. */
export function emailPreviewText(m: Pick<GhlMessage, "body" | "html" | "contentType">): string | null {
  if (!m.body) return null;
  let text = m.body;
  if (hasHtmlBody(m)) text = text.replace(/<[^>]+>/g, " ");
  text = text.replace(/\[https?:\/\/[^\]]+\]/g, "").trim();
  return text === "" ? null : text;
}

/** A date-time text in the user's locale; an unreadable or out-of-range text is shown as it came. */
export function localDateTime(text: string): string {
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? String(text) : date.toLocaleString();
}

export function localDate(text: string): string {
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? String(text) : date.toLocaleDateString();
}
