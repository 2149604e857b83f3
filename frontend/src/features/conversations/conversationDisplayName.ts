import type { GhlConversation } from "@/lib/types";

type Named = Pick<GhlConversation, "fullName" | "contactName" | "email" | "phone">;

export const UNKNOWN_CONTACT = "Unknown contact";

export function conversationDisplayName(conversation: Named): string {
  for (const value of [conversation.fullName, conversation.contactName, conversation.email, conversation.phone]) {
    if (value) return value;
  }
  return UNKNOWN_CONTACT;
}
