import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import type { Location } from "@/lib/types";
import { installFakeBridge } from "@/test/fakeBridge";
import { conversation } from "@/test/records";
import { ConversationList } from "./ConversationList";
import { WINDOW_FROM } from "./useRowWindow";

const LOCATION: Location = { locationId: "L1", locationName: "North" };
const COUNT = 1000;
// Without measurements every row counts 100 px, plus the 8 px gap.
const PITCH = 108;

afterEach(() => {
  vi.restoreAllMocks();
});

function showList(count: number) {
  installFakeBridge({
    search_conversations: () => ({
      conversations: Array.from({ length: count }, (_, i) =>
        conversation({ id: `c${i}`, fullName: `Person ${i}`, lastMessageDate: 1_000_000 - i }),
      ),
      meta: null,
      total: null,
    }),
  });
  return render(
    <ConversationList
      allLocations={[LOCATION]}
      activeLocations={[LOCATION]}
      selectedLocationIds={new Set()}
      onSelectedLocationIdsChange={() => {}}
      filter="all"
      selectedId={null}
      onSelect={() => {}}
    />,
  );
}

const drawn = () => within(screen.getByRole("list", { name: "Conversations" })).getAllByRole("listitem");

it("draws every row of a list up to the window size, and of any list without layout", async () => {
  showList(WINDOW_FROM);
  await act(async () => {});
  expect(drawn()).toHaveLength(WINDOW_FROM);
});

it("draws only the rows near the view of a long list, keeping the space of the others", async () => {
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(600);
  let listTop = 0;
  const rect = (top: number) => ({ top, bottom: top, left: 0, right: 0, width: 0, height: 0, x: 0, y: top, toJSON: () => ({}) });
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
    return rect(this.getAttribute("aria-label") === "Conversations" ? listTop : 0) as DOMRect;
  });
  showList(COUNT);
  await act(async () => {});
  const list = screen.getByRole("list", { name: "Conversations" });
  const first = drawn();
  expect(first.length).toBeLessThan(30);
  expect(first[0]).toHaveTextContent("Person 0");
  const space = () =>
    parseFloat(list.style.paddingTop || "0") + drawn().length * PITCH - 8 + parseFloat(list.style.paddingBottom || "0");
  expect(space()).toBe(COUNT * PITCH - 8);

  // Scrolled halfway: the rows there are drawn, the space above and below kept.
  listTop = -500 * PITCH;
  const viewport = list.closest('[data-slot="scroll-area-viewport"]')!;
  fireEvent.scroll(viewport);
  const middle = drawn();
  expect(middle.length).toBeLessThan(30);
  const names = middle.map((li) => Number(li.textContent!.match(/Person (\d+)/)![1]));
  expect(Math.min(...names)).toBeLessThanOrEqual(500);
  expect(Math.max(...names)).toBeGreaterThanOrEqual(506); // 600 px of view
  expect(names).toEqual([...names].sort((a, b) => a - b));
  expect(space()).toBe(COUNT * PITCH - 8);
});

it("remembers the measured height of each drawn row", async () => {
  const observers: { callback: ResizeObserverCallback; targets: Set<Element> }[] = [];
  vi.stubGlobal(
    "ResizeObserver",
    class {
      targets = new Set<Element>();
      constructor(public callback: ResizeObserverCallback) {
        observers.push(this);
      }
      observe(el: Element) {
        this.targets.add(el);
      }
      unobserve(el: Element) {
        this.targets.delete(el);
      }
      disconnect() {
        this.targets.clear();
      }
    },
  );
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(600);
  vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockReturnValue(200);
  showList(COUNT);
  await act(async () => {});
  const rows = observers.find((o) => [...o.targets].some((t) => t.tagName === "LI"))!;
  const observed = [...rows.targets];
  expect(observed.length).toBe(drawn().length);
  await act(async () => rows.callback(observed.map((target) => ({ target }) as ResizeObserverEntry), rows as never));
  const list = screen.getByRole("list", { name: "Conversations" });
  const measured = drawn().length;
  // The measured rows count 200 px; those not drawn yet keep the estimate.
  const space = parseFloat(list.style.paddingTop || "0") + parseFloat(list.style.paddingBottom || "0");
  expect(space + measured * 200 + (measured - 1) * 8).toBe(observed.length * 208 + (COUNT - observed.length) * PITCH - 8);
});
