import type { DezarFilter } from "@/features/inbox/inboxState";
import type { GhlConversation, Location, SearchConversationsResult } from "@/lib/types";

/** One location's answer to a search: its conversations, or the error text. */
export type LocationAnswer =
  | { location: Location; ok: true; result: SearchConversationsResult }
  | { location: Location; ok: false; error: string };

export interface MergedRun {
  conversations: GhlConversation[];
  failures: string[];
  /** Shown only when nothing loaded and some location failed. */
  error: string | null;
}

/**
 * Joins the answers in location order, tags each record with its location,
 * and sorts newest first. Array.prototype.sort is stable, so equal dates keep
 * the joined order.
 */
export function mergeRun(answers: LocationAnswer[]): MergedRun {
  const joined: GhlConversation[] = [];
  const failures: string[] = [];
  for (const answer of answers) {
    if (answer.ok) {
      for (const c of answer.result.conversations ?? []) joined.push({ ...c, locationId: answer.location.locationId });
    } else {
      failures.push(answer.error);
    }
  }
  joined.sort((a, b) => (b.lastMessageDate ?? 0) - (a.lastMessageDate ?? 0));
  const error = joined.length === 0 && failures.length > 0 ? failures[failures.length - 1] : null;
  return { conversations: joined, failures, error };
}

export function applyFilter(conversations: GhlConversation[], filter: DezarFilter): GhlConversation[] {
  switch (filter) {
    case "unread":
      return conversations.filter((c) => (c.unreadCount ?? 0) > 0);
    case "starred":
      return conversations.filter((c) => c.starred === true);
    default:
      return conversations;
  }
}

export function locationMenuLabel(allLocations: Location[], selected: ReadonlySet<string>): string {
  if (selected.size === 0) return "All Locations";
  if (selected.size === 1) {
    const [id] = selected;
    return allLocations.find((l) => l.locationId === id)?.locationName ?? "1 Location";
  }
  return `${selected.size} Locations`;
}
