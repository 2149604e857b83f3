import { describe, expect, it } from "vitest";
import type { GhlConversation } from "@/lib/types";
import { activeLocationsOf, currentLocationIdOf } from "./inboxState";

const L = [
  { locationId: "a", locationName: "A" },
  { locationId: "b", locationName: "B" },
  { locationId: "c", locationName: "C" },
];

describe("activeLocationsOf", () => {
  it.each([
    ["none chosen means all", [], ["a", "b", "c"]],
    ["keeps the list's order, not the choice's", ["c", "a"], ["a", "c"]],
    ["ignores ids that are not in the list", ["b", "zz"], ["b"]],
  ])("%s", (_, chosen, expected) => {
    expect(activeLocationsOf(L, new Set(chosen)).map((l) => l.locationId)).toEqual(expected);
  });
});

describe("currentLocationIdOf", () => {
  it("is the selected conversation's location, else the first location", () => {
    expect(currentLocationIdOf(L, null)).toBe("a");
    expect(currentLocationIdOf(L, { id: "c1", locationId: "b" } as GhlConversation)).toBe("b");
  });
});
