import { SearchIcon } from "lucide-react";
import { useEffect, useEffectEvent, useMemo, useRef, useState } from "react";
import { Input } from "@/components/ui/input";
import { ScrollArea } from "@/components/ui/scroll-area";
import type { DezarFilter } from "@/features/inbox/inboxState";
import { searchConversations } from "@/lib/commands";
import { errorText } from "@/lib/friendlyError";
import type { GhlConversation, Location } from "@/lib/types";
import { ConversationRow } from "./ConversationRow";
import { LocationMenu } from "./LocationMenu";
import { applyFilter, mergeRun, type LocationAnswer } from "./searchRun";
import { useRowWindow } from "./useRowWindow";

export const SEARCH_LIMIT = 50;

export interface ConversationListProps {
  allLocations: Location[];
  activeLocations: Location[];
  selectedLocationIds: ReadonlySet<string>;
  onSelectedLocationIdsChange: (ids: ReadonlySet<string>) => void;
  filter: DezarFilter;
  selectedId: string | null;
  onSelect: (conversation: GhlConversation) => void;
}

function searchLocation(location: Location, query: string): Promise<LocationAnswer> {
  return searchConversations({
    locationId: location.locationId,
    // Sent as typed; an empty box searches without a query.
    query: query === "" ? undefined : query,
    limit: SEARCH_LIMIT,
  }).then(
    (result) => ({ location, ok: true, result }),
    (error: unknown) => ({ location, ok: false, error: errorText(error) }),
  );
}

export function ConversationList({
  allLocations,
  activeLocations,
  selectedLocationIds,
  onSelectedLocationIdsChange,
  filter,
  selectedId,
  onSelect,
}: ConversationListProps) {
  const [search, setSearch] = useState("");
  const [conversations, setConversations] = useState<GhlConversation[] | null>(null);
  const [failures, setFailures] = useState<string[]>([]);
  const [error, setError] = useState<string | null>(null);

  const activeKey = activeLocations.map((l) => l.locationId).join(",");
  // Runs follow the ids, not the array's identity: a run takes the locations as they are when it starts.
  const locationsOfRun = useEffectEvent(() => activeLocations);

  // One run per change of locations, search text or filter (every keystroke);
  // the previous list stays on screen until the newest run settles, and older
  // runs are never applied.
  useEffect(() => {
    const locations = locationsOfRun();
    if (locations.length === 0) {
      setConversations([]);
      setFailures([]);
      return;
    }
    setError(null);
    let stale = false;
    Promise.all(locations.map((l) => searchLocation(l, search))).then((answers) => {
      if (stale) return;
      const run = mergeRun(answers);
      setConversations(run.conversations);
      setFailures(run.failures);
      setError(run.error);
    });
    return () => {
      stale = true;
    };
  }, [activeKey, search, filter]);

  const shown = useMemo(() => (conversations ? applyFilter(conversations, filter) : []), [conversations, filter]);
  const keys = useMemo(() => shown.map((c) => `${c.locationId}/${c.id}`), [shown]);
  const listRef = useRef<HTMLUListElement>(null);
  const rows = useRowWindow(listRef, keys);

  return (
    <nav aria-label="Conversation list" className="flex h-full min-w-0 flex-col">
      <div className="flex min-w-0 items-center justify-between gap-2 px-4 py-2">
        <h1 className="shrink-0 text-xl font-bold">Zidad</h1>
        {allLocations.length > 1 && (
          <LocationMenu
            allLocations={allLocations}
            selectedLocationIds={selectedLocationIds}
            onSelectedLocationIdsChange={onSelectedLocationIdsChange}
          />
        )}
      </div>
      <div className="relative px-4 pb-2">
        <SearchIcon className="pointer-events-none absolute top-2.5 left-6.5 size-4 text-muted-foreground" aria-hidden />
        <Input
          placeholder="Search conversations"
          aria-label="Search conversations"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          className="pl-8"
        />
      </div>
      {failures.length > 0 && (
        <p className="px-4 pb-2 text-xs text-muted-foreground">
          {failures.length} location(s) unavailable — pull to retry
        </p>
      )}
      <ScrollArea className="min-h-0 flex-1">
        <div className="flex flex-col gap-2 px-4 pb-4">
          {error && <p className="text-sm text-destructive">{error}</p>}
          {conversations === null && !error && <p className="text-sm text-muted-foreground">Loading conversations…</p>}
          {conversations !== null && shown.length === 0 && (
            <p className="text-sm text-muted-foreground">No conversations found.</p>
          )}
          {shown.length > 0 && (
            <ul
              ref={listRef}
              aria-label="Conversations"
              className="flex flex-col gap-2"
              style={{ paddingTop: rows.before, paddingBottom: rows.after }}
            >
              {shown.slice(rows.start, rows.end).map((c, i) => (
                <li key={keys[rows.start + i]} ref={rows.measure} data-row-key={keys[rows.start + i]}>
                  <ConversationRow conversation={c} selected={c.id === selectedId} onSelect={onSelect} />
                </li>
              ))}
            </ul>
          )}
        </div>
      </ScrollArea>
    </nav>
  );
}
