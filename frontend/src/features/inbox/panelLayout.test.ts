import { describe, expect, it } from "vitest";
import {
  DEFAULT_LAYOUT,
  fitPanelLayout,
  isNavCollapsedSize,
  LAYOUT_KEY,
  loadPanelLayout,
  savePanelLayout,
  type PanelLayout,
} from "./panelLayout";

function storageWith(value: string | null) {
  return { getItem: (key: string) => (key === LAYOUT_KEY ? value : null) };
}

describe("loadPanelLayout", () => {
  it.each<[string, string | null, PanelLayout | typeof DEFAULT_LAYOUT]>([
    ["nothing stored", null, DEFAULT_LAYOUT],
    ["empty text", "", DEFAULT_LAYOUT],
    ["not JSON", "{nav:", DEFAULT_LAYOUT],
    ["a number", "12", DEFAULT_LAYOUT],
    ["an array", "[16,32,52]", DEFAULT_LAYOUT],
    ["null", "null", DEFAULT_LAYOUT],
    ["nav missing", '{"list":40,"detail":60}', DEFAULT_LAYOUT],
    ["nav as text", '{"nav":"16","list":32,"detail":52}', DEFAULT_LAYOUT],
    ["nav 2.9 below the collapsed tolerance", '{"nav":2.9,"list":40,"detail":57.1}', DEFAULT_LAYOUT],
    ["nav 3 collapsed with tolerance", '{"nav":3,"list":40,"detail":57}', { nav: 3, list: 40, detail: 57 }],
    ["nav 4 collapsed", '{"nav":4,"list":40,"detail":56}', { nav: 4, list: 40, detail: 56 }],
    ["nav 5 collapsed with tolerance", '{"nav":5,"list":40,"detail":55}', { nav: 5, list: 40, detail: 55 }],
    ["nav 8 between the ranges", '{"nav":8,"list":40,"detail":52}', DEFAULT_LAYOUT],
    ["nav 11.99 just below open", '{"nav":11.99,"list":40,"detail":48.01}', DEFAULT_LAYOUT],
    ["nav 12 open", '{"nav":12,"list":40,"detail":48}', { nav: 12, list: 40, detail: 48 }],
    ["nav 25 accepted as it is", '{"nav":25,"list":25,"detail":50}', { nav: 25, list: 25, detail: 50 }],
  ])("%s", (_, stored, expected) => {
    expect(loadPanelLayout(storageWith(stored))).toEqual(expected);
  });

  it("leaves list and detail unchecked", () => {
    expect(loadPanelLayout(storageWith('{"nav":14,"list":"x"}'))).toEqual({ nav: 14, list: "x" });
  });

  it("falls back to the default when storage throws", () => {
    const throwing = {
      getItem: () => {
        throw new Error("denied");
      },
    };
    expect(loadPanelLayout(throwing)).toEqual(DEFAULT_LAYOUT);
  });

  it("hands out a fresh default each time", () => {
    const a = loadPanelLayout(storageWith(null));
    a.nav = 99;
    expect(loadPanelLayout(storageWith(null))).toEqual(DEFAULT_LAYOUT);
  });
});

const sum = (l: PanelLayout) => l.nav + l.list + l.detail;

describe("fitPanelLayout", () => {
  it.each<[string, PanelLayout, PanelLayout]>([
    ["the default stays", { nav: 16, list: 32, detail: 52 }, { nav: 16, list: 32, detail: 52 }],
    ["nav 4 stays collapsed", { nav: 4, list: 40, detail: 56 }, { nav: 4, list: 40, detail: 56 }],
    ["nav 5 snaps to collapsed, the list takes the rest", { nav: 5, list: 40, detail: 55 }, { nav: 4, list: 41, detail: 55 }],
    ["nav 3 snaps to collapsed", { nav: 3, list: 40, detail: 57 }, { nav: 4, list: 39, detail: 57 }],
    ["nav 25 fitted to 18", { nav: 25, list: 25, detail: 50 }, { nav: 18, list: 32, detail: 50 }],
    ["too small a list grows from the detail", { nav: 12, list: 10, detail: 78 }, { nav: 12, list: 24, detail: 64 }],
    ["too small a detail grows from the list", { nav: 16, list: 70, detail: 14 }, { nav: 16, list: 54, detail: 30 }],
    ["scaled up to 100", { nav: 8, list: 16, detail: 26 }, { nav: 16, list: 32, detail: 52 }],
    ["scaled down to 100", { nav: 32, list: 64, detail: 104 }, { nav: 16, list: 32, detail: 52 }],
  ])("%s", (_, input, expected) => {
    const fitted = fitPanelLayout(input);
    expect(fitted.nav).toBeCloseTo(expected.nav, 3);
    expect(fitted.list).toBeCloseTo(expected.list, 3);
    expect(fitted.detail).toBeCloseTo(expected.detail, 3);
    expect(sum(fitted)).toBeCloseTo(100, 2);
  });

  it.each([7, 7.99])("a scaled nav of %s collapses to 4", (nav) => {
    const fitted = fitPanelLayout({ nav, list: 40, detail: 100 - 40 - nav });
    expect(fitted.nav).toBe(4);
    expect(sum(fitted)).toBeCloseTo(100, 2);
  });

  it.each([8, 11])("a scaled nav of %s opens at 12", (nav) => {
    const fitted = fitPanelLayout({ nav, list: 40, detail: 100 - 40 - nav });
    expect(fitted.nav).toBe(12);
    expect(sum(fitted)).toBeCloseTo(100, 2);
  });

  it("replaces list or detail that are not sizes with their defaults", () => {
    const fitted = fitPanelLayout({ nav: 16, list: "x" as unknown as number, detail: -3 });
    expect(fitted).toEqual({ nav: 16, list: 32, detail: 52 });
  });

  it("keeps every panel within its limits whatever it is given", () => {
    for (const nav of [0, 3, 4, 6, 9, 12, 15, 18, 30, 90])
      for (const list of [0, 10, 24, 50, 90])
        for (const detail of [0, 10, 30, 60]) {
          if (nav + list + detail === 0) continue;
          const f = fitPanelLayout({ nav, list, detail });
          expect(f.nav === 4 || (f.nav >= 12 && f.nav <= 18)).toBe(true);
          expect(f.list).toBeGreaterThanOrEqual(24 - 1e-3);
          expect(f.detail).toBeGreaterThanOrEqual(30 - 1e-3);
          expect(sum(f)).toBeCloseTo(100, 2);
        }
  });
});

describe("savePanelLayout", () => {
  it("writes the whole layout as JSON with at most three decimals", () => {
    const writes: [string, string][] = [];
    savePanelLayout({ nav: 16.12345, list: 31.87655, detail: 52 }, { setItem: (k, v) => void writes.push([k, v]) });
    expect(writes).toEqual([[LAYOUT_KEY, '{"nav":16.123,"list":31.877,"detail":52}']]);
  });

  it("ignores a failed write", () => {
    const failing = {
      setItem: () => {
        throw new DOMException("quota", "QuotaExceededError");
      },
    };
    expect(() => savePanelLayout(DEFAULT_LAYOUT, failing)).not.toThrow();
  });

  it("round-trips through loadPanelLayout", () => {
    savePanelLayout({ nav: 4, list: 40, detail: 56 });
    expect(loadPanelLayout()).toEqual({ nav: 4, list: 40, detail: 56 });
  });
});

describe("isNavCollapsedSize", () => {
  it.each([
    [4, true],
    [7.9, true],
    [8, false],
    [12, false],
  ])("%s → %s", (size, collapsed) => {
    expect(isNavCollapsedSize(size)).toBe(collapsed);
  });
});
