import type { GhlConversation, GhlMessage } from "@/lib/types";
import type { ComposerProps } from "./Composer";

/** What the thread view hands its composer. */
export interface ThreadComposerInput {
  conversation: GhlConversation;
  locationId: string;
  messages: GhlMessage[];
  reload: () => void;
}

export function composerPropsFor({ conversation, locationId, messages, reload }: ThreadComposerInput): ComposerProps {
  return {
    locationId,
    conversationId: conversation.id,
    contactId: conversation.contactId || null,
    channel: conversation.type,
    hasContactPhone: !!conversation.phone,
    hasContactEmail: !!conversation.email,
    contactEmail: conversation.email || null,
    messages,
    onSent: reload,
  };
}
