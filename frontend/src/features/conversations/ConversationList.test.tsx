import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import type { DezarFilter } from "@/features/inbox/inboxState";
import { activeLocationsOf } from "@/features/inbox/inboxState";
import type { GhlConversation, Location } from "@/lib/types";
import { deferred, installFakeBridge, type Handler } from "@/test/fakeBridge";
import { conversation } from "@/test/records";
import { ConversationList } from "./ConversationList";

const NORTH: Location = { locationId: "L1", locationName: "North" };
const SOUTH: Location = { locationId: "L2", locationName: "South" };

const answer = (...conversations: GhlConversation[]) => ({ conversations, meta: null, total: null });
const flush = () => act(async () => {});

// The list as the inbox window drives it: the location selection is real state.
function Host({
  locations,
  filter = "all",
  onSelect = () => {},
}: {
  locations: Location[];
  filter?: DezarFilter;
  onSelect?: (c: GhlConversation) => void;
}) {
  const [chosen, setChosen] = useState<ReadonlySet<string>>(() => new Set());
  const [selectedId, setSelectedId] = useState<string | null>(null);
  return (
    <ConversationList
      allLocations={locations}
      activeLocations={activeLocationsOf(locations, chosen)}
      selectedLocationIds={chosen}
      onSelectedLocationIdsChange={setChosen}
      filter={filter}
      selectedId={selectedId}
      onSelect={(c) => {
        setSelectedId(c.id);
        onSelect(c);
      }}
    />
  );
}

function searchBy(byLocation: Record<string, Handler>): Handler {
  return (args) => byLocation[args?.locationId as string](args);
}

const rowNames = () => {
  const list = screen.queryByRole("list", { name: "Conversations" });
  return list ? within(list).getAllByRole("button").map((b) => b.textContent) : [];
};

describe("ConversationList", () => {
  it("searches every location with limit 50 and no query, and lists the merge newest first", async () => {
    const bridge = installFakeBridge({
      search_conversations: searchBy({
        L1: () => answer(conversation({ id: "old", fullName: "Old North", lastMessageDate: 1_000 })),
        L2: () => answer(conversation({ id: "new", fullName: "New South", lastMessageDate: 2_000 })),
      }),
    });
    render(<Host locations={[NORTH, SOUTH]} />);
    expect(screen.getByText("Loading conversations…")).toBeInTheDocument();
    await flush();
    expect(bridge.callsOf("search_conversations").map((c) => c.args)).toEqual([
      { locationId: "L1", limit: 50 },
      { locationId: "L2", limit: 50 },
    ]);
    const names = rowNames();
    expect(names[0]).toMatch(/^New South/);
    expect(names[1]).toMatch(/^Old North/);
    expect(screen.queryByText("Loading conversations…")).toBeNull();
  });

  it("hands on the record tagged with its location when a row is clicked", async () => {
    installFakeBridge({
      search_conversations: () => answer(conversation({ id: "c1", fullName: "Ada", locationId: "stale" })),
    });
    const onSelect = vi.fn();
    render(<Host locations={[NORTH]} onSelect={onSelect} />);
    await userEvent.click(await screen.findByRole("button", { name: /Ada/ }));
    expect(onSelect).toHaveBeenCalledWith(expect.objectContaining({ id: "c1", locationId: "L1" }));
    expect(screen.getByRole("button", { name: /Ada/ })).toHaveAttribute("aria-current", "true");
  });

  it("applies only the newest of overlapping runs, whatever order the answers come in", async () => {
    const pending = new Map<string, ReturnType<typeof deferred>>();
    const bridge = installFakeBridge({
      search_conversations: (args) => {
        const d = deferred();
        pending.set((args?.query as string | undefined) ?? "", d);
        return d.promise;
      },
    });
    render(<Host locations={[NORTH]} />);
    await userEvent.type(screen.getByPlaceholderText("Search conversations"), "abc");
    expect(bridge.callsOf("search_conversations").map((c) => c.args?.query)).toEqual([undefined, "a", "ab", "abc"]);

    await act(async () => pending.get("abc")!.resolve(answer(conversation({ id: "3", fullName: "Three" }))));
    await act(async () => pending.get("ab")!.resolve(answer(conversation({ id: "2", fullName: "Two" }))));
    await act(async () => pending.get("")!.resolve(answer(conversation({ id: "0", fullName: "Zero" }))));
    expect(rowNames()).toEqual([expect.stringMatching(/^Three/)]);
  });

  it("sends the search text as typed, blanks included", async () => {
    const bridge = installFakeBridge({ search_conversations: () => answer() });
    render(<Host locations={[NORTH]} />);
    await userEvent.type(screen.getByPlaceholderText("Search conversations"), " a");
    expect(bridge.callsOf("search_conversations").at(-1)?.args).toEqual({ locationId: "L1", query: " a", limit: 50 });
  });

  it("lists the others and counts the failure when one location fails", async () => {
    installFakeBridge({
      search_conversations: searchBy({
        L1: () => Promise.reject("Forbidden – token lacks required scope."),
        L2: () => answer(conversation({ id: "s", fullName: "South contact" })),
      }),
    });
    render(<Host locations={[NORTH, SOUTH]} />);
    expect(await screen.findByText("1 location(s) unavailable — pull to retry")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: /South contact/ })).toBeInTheDocument();
    expect(screen.queryByText("Forbidden – token lacks required scope.")).toBeNull();
  });

  it("shows the last location's error above the empty state when every location fails", async () => {
    installFakeBridge({
      search_conversations: searchBy({
        L1: () => Promise.reject("Resource not found."),
        L2: () => Promise.reject("Network error: connection refused"),
      }),
    });
    render(<Host locations={[NORTH, SOUTH]} />);
    const error = await screen.findByText("Network error: connection refused");
    expect(error).toHaveClass("text-destructive");
    expect(screen.getByText("No conversations found.")).toBeInTheDocument();
    expect(screen.getByText("2 location(s) unavailable — pull to retry")).toBeInTheDocument();
    expect(screen.queryByText("Loading conversations…")).toBeNull();
  });

  it("draws rows: unread dot, preview or its placeholder, badge, and no time without a date", async () => {
    installFakeBridge({
      search_conversations: () =>
        answer(
          conversation({
            id: "a",
            fullName: "Ada",
            unreadCount: 2,
            lastMessageBody: "<b>hi</b>",
            lastMessageType: "TYPE_SMS",
            lastMessageDate: Date.now() - 5 * 60_000,
          }),
          conversation({ id: "b", fullName: "Bob", lastMessageBody: "" }),
          conversation({ id: "c", fullName: "Cy", lastMessageBody: null, lastMessageType: "12" }),
        ),
    });
    render(<Host locations={[NORTH]} />);
    const ada = await screen.findByRole("button", { name: /Ada/ });
    expect(within(ada).getByRole("img", { name: "Unread" })).toBeInTheDocument();
    expect(within(ada).getByText("<b>hi</b>")).toBeInTheDocument();
    expect(within(ada).getByText("SMS")).toBeInTheDocument();
    expect(within(ada).getByText("5 minutes ago")).toBeInTheDocument();

    const bob = screen.getByRole("button", { name: /Bob/ });
    expect(within(bob).queryByRole("img", { name: "Unread" })).toBeNull();
    expect(within(bob).queryByText("No messages yet")).toBeNull();
    expect(bob.textContent).toBe("Bob");

    const cy = screen.getByRole("button", { name: /Cy/ });
    expect(within(cy).getByText("No messages yet")).toBeInTheDocument();
    expect(cy.textContent).toBe("CyNo messages yet");
  });

  it("filters what it holds and searches again when the filter changes", async () => {
    const bridge = installFakeBridge({
      search_conversations: () =>
        answer(
          conversation({ id: "s", fullName: "Starred one", starred: true }),
          conversation({ id: "u", fullName: "Unread one", unreadCount: 1 }),
        ),
    });
    const { rerender } = render(<Host locations={[NORTH]} filter="all" />);
    await screen.findByRole("button", { name: /Starred one/ });
    rerender(<Host locations={[NORTH]} filter="unread" />);
    expect(rowNames()).toEqual([expect.stringMatching(/^Unread one/)]);
    await flush();
    expect(bridge.callsOf("search_conversations")).toHaveLength(2);
    rerender(<Host locations={[NORTH]} filter="starred" />);
    expect(rowNames()).toEqual([expect.stringMatching(/^Starred one/)]);
    await flush();
  });

  it("cuts a long location name in the header, with the whole name as the menu button's title", async () => {
    const long: Location = { locationId: "L3", locationName: "Westbrook Plumbing & Heating Services (North County)" };
    installFakeBridge({ search_conversations: () => answer() });
    render(<Host locations={[NORTH, long]} />);
    await flush();
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "All Locations" }));
    await user.click(screen.getByRole("menuitemradio", { name: long.locationName }));
    await flush();
    const menu = screen.getByRole("button", { name: long.locationName });
    expect(menu).toHaveAttribute("title", long.locationName);
    // The button may shrink below its text, and the text ends in an ellipsis there.
    expect(menu).toHaveClass("min-w-0", "shrink");
    expect(menu).not.toHaveClass("shrink-0");
    expect(within(menu).getByText(long.locationName)).toHaveClass("truncate");
    expect(screen.getByRole("heading", { level: 1, name: "Zidad" }).parentElement).toHaveClass("min-w-0");
  });

  it("has no location menu with one location", async () => {
    installFakeBridge({ search_conversations: () => answer() });
    render(<Host locations={[NORTH]} />);
    expect(await screen.findByText("No conversations found.")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /All Locations/ })).toBeNull();
  });

  it("narrows the search to the location picked in the menu, and back to all", async () => {
    const bridge = installFakeBridge({ search_conversations: () => answer() });
    render(<Host locations={[NORTH, SOUTH]} />);
    await flush();
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "All Locations" }));
    const items = screen.getAllByRole("menuitemradio");
    expect(items.map((i) => [i.textContent, i.getAttribute("aria-checked")])).toEqual([
      ["All Locations", "true"],
      ["North", "false"],
      ["South", "false"],
    ]);
    await user.click(screen.getByRole("menuitemradio", { name: "South" }));
    await flush();
    expect(screen.getByRole("button", { name: "South" })).toBeInTheDocument();
    expect(bridge.callsOf("search_conversations").at(-1)?.args).toEqual({ locationId: "L2", limit: 50 });

    await user.click(screen.getByRole("button", { name: "South" }));
    expect(screen.getByRole("menuitemradio", { name: "South" })).toHaveAttribute("aria-checked", "true");
    await user.click(screen.getByRole("menuitemradio", { name: "All Locations" }));
    await flush();
    expect(bridge.callsOf("search_conversations").slice(-2).map((c) => c.args?.locationId)).toEqual(["L1", "L2"]);
  });
});
