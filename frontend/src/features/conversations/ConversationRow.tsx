import { formatDistanceToNow } from "date-fns";
import { cn } from "@/lib/cn";
import type { GhlConversation } from "@/lib/types";
import { ChannelBadgeLabel } from "./channelBadge";
import { conversationDisplayName } from "./conversationDisplayName";

/**
 * "5 minutes ago", "in 3 hours"; nothing for a missing or zero date, nor for
 * one that no Date can hold. Worked out at draw time only.
 */
export function rowTime(lastMessageDate: number | null): string | null {
  if (!lastMessageDate) return null;
  const date = new Date(lastMessageDate);
  if (Number.isNaN(date.getTime())) return null;
  return formatDistanceToNow(date, { addSuffix: true });
}

export interface ConversationRowProps {
  conversation: GhlConversation;
  selected: boolean;
  onSelect: (conversation: GhlConversation) => void;
}

export function ConversationRow({ conversation, selected, onSelect }: ConversationRowProps) {
  const unread = (conversation.unreadCount ?? 0) > 0;
  const time = rowTime(conversation.lastMessageDate);
  return (
    <button
      type="button"
      onClick={() => onSelect(conversation)}
      aria-current={selected ? "true" : undefined}
      className={cn(
        "flex w-full flex-col items-start gap-2 rounded-[10px] border p-3 text-left text-sm outline-none transition-colors hover:bg-accent focus-visible:ring-[3px] focus-visible:ring-ring",
        selected && "bg-muted",
      )}
    >
      <div className="flex w-full items-center gap-2">
        <span className="truncate font-semibold">{conversationDisplayName(conversation)}</span>
        {unread && <span className="size-2 shrink-0 rounded-full bg-primary" aria-label="Unread" role="img" />}
        {time && <span className="ml-auto shrink-0 text-xs text-muted-foreground">{time}</span>}
      </div>
      <p className="line-clamp-2 w-full text-xs wrap-anywhere text-muted-foreground">
        {conversation.lastMessageBody ?? "No messages yet"}
      </p>
      <ChannelBadgeLabel type={conversation.lastMessageType} />
    </button>
  );
}
