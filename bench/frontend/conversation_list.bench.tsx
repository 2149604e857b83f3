// Figures for the conversation list with 5,000 conversations over 20
// locations: the time from the search answers to the drawn list, and the time
// of one keystroke in the search box (answers arriving at once). Runs in
// jsdom, which is slower than the web view, with a 700 px viewport so the
// list draws only the rows near the view, as it does on screen. Prints the
// figures; it checks no time.
import { act, render } from "@testing-library/react";
import { useState } from "react";
import { it, vi } from "vitest";
import { ConversationList } from "@/features/conversations/ConversationList";
import type { GhlConversation, Location } from "@/lib/types";
import { deferred, installFakeBridge } from "@/test/fakeBridge";
import { conversation } from "@/test/records";

const LOCATIONS = 20;
const PER_LOCATION = 250;
const ROUNDS = 5;

const locations: Location[] = Array.from({ length: LOCATIONS }, (_, i) => ({
  locationId: `loc-${i}`,
  locationName: `Location ${i}`,
}));
const NOW = Date.now();
const answers = new Map(
  locations.map((l, li) => [
    l.locationId,
    {
      conversations: Array.from({ length: PER_LOCATION }, (_, ci): GhlConversation =>
        conversation({
          id: `${l.locationId}-c${ci}`,
          fullName: `Contact ${li}-${ci}`,
          unreadCount: ci % 3,
          starred: ci % 5 === 0,
          lastMessageBody: `Message body ${ci} of location ${li}, long enough to wrap onto a second line in the row`,
          lastMessageType: ["TYPE_SMS", "TYPE_EMAIL", "TYPE_CALL", "TYPE_VOICEMAIL"][ci % 4],
          lastMessageDate: NOW - ((ci * LOCATIONS + li) % 997) * 60_000,
        }),
      ),
      meta: null,
      total: PER_LOCATION,
    },
  ]),
);

function Host() {
  const [chosen, setChosen] = useState<ReadonlySet<string>>(() => new Set());
  return (
    <ConversationList
      allLocations={locations}
      activeLocations={locations}
      selectedLocationIds={chosen}
      onSelectedLocationIdsChange={setChosen}
      filter="all"
      selectedId={null}
      onSelect={() => {}}
    />
  );
}

const firstName = () => document.querySelector('ul[aria-label="Conversations"] > li span')?.textContent ?? "";
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

it("prints the list's figures", async () => {
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(700);
  const firstRender: number[] = [];
  const keystroke: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    const pending = locations.map(() => deferred());
    let calls = 0;
    const bridge = installFakeBridge({ search_conversations: () => pending[calls++ % LOCATIONS].promise });
    const view = render(<Host />);
    const start = performance.now();
    await act(async () => {
      locations.forEach((l, i) => pending[i].resolve(answers.get(l.locationId)));
    });
    if (!firstName().startsWith("Contact")) throw new Error("the list was not drawn");
    firstRender.push(performance.now() - start);

    // Every keystroke brings other records, so every drawn row changes.
    bridge.on("search_conversations", (args) => {
      const answer = answers.get(args?.locationId as string)!;
      return { ...answer, conversations: answer.conversations.map((c) => ({ ...c, fullName: `${c.fullName} ${args?.query}` })) };
    });
    const input = document.querySelector<HTMLInputElement>('input[placeholder="Search conversations"]')!;
    const typed = performance.now();
    await act(async () => {
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
      setValue.call(input, `c${round}`);
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    if (!firstName().endsWith(` c${round}`)) throw new Error("the keystroke's list was not drawn");
    keystroke.push(performance.now() - typed);
    view.unmount();
  }
  const fmt = (xs: number[]) => `median ${median(xs).toFixed(1)} ms, min ${Math.min(...xs).toFixed(1)} ms, max ${Math.max(...xs).toFixed(1)} ms`;
  console.log(`conversation list, ${LOCATIONS} locations x ${PER_LOCATION} conversations, ${ROUNDS} rounds (jsdom)`);
  console.log(`  answers to drawn list: ${fmt(firstRender)}`);
  console.log(`  one keystroke to drawn list: ${fmt(keystroke)}`);
}, 120_000);
