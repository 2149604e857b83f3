import { useCallback, useMemo, useState } from "react";
import type { GhlConversation, Location } from "@/lib/types";

export type DezarFilter = "all" | "unread" | "starred";

/** A conversation as the list hands it over, tagged with the location it came from. */
export type SelectedConversation = GhlConversation;

/** No chosen ids means every location. */
export function activeLocationsOf(locations: Location[], chosenIds: ReadonlySet<string>): Location[] {
  if (chosenIds.size === 0) return locations;
  return locations.filter((l) => chosenIds.has(l.locationId));
}

/** The location new actions start on: the selected conversation's, else the first one. */
export function currentLocationIdOf(locations: Location[], selected: SelectedConversation | null): string {
  return selected?.locationId ?? locations[0].locationId;
}

/** State shared by the sidebar, the conversation list and the thread view. */
export function useInboxState(locations: Location[]) {
  const [filter, setFilter] = useState<DezarFilter>("all");
  const [selected, setSelected] = useState<SelectedConversation | null>(null);
  const [chosenLocationIds, setChosenLocationIds] = useState<ReadonlySet<string>>(() => new Set());

  const activeLocations = useMemo(() => activeLocationsOf(locations, chosenLocationIds), [locations, chosenLocationIds]);
  const currentLocationId = currentLocationIdOf(locations, selected);
  const select = useCallback((conversation: SelectedConversation) => setSelected(conversation), []);
  // After a successful delete; the list keeps the conversation until its next search.
  const onDeleted = useCallback(() => setSelected(null), []);

  return {
    filter,
    setFilter,
    selected,
    select,
    onDeleted,
    chosenLocationIds,
    setChosenLocationIds,
    activeLocations,
    currentLocationId,
  };
}
