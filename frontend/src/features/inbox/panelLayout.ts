// Panel sizes of the inbox window, in percent of its width, kept between runs.

export interface PanelLayout {
  nav: number;
  list: number;
  detail: number;
}

export const LAYOUT_KEY = "kestrovane-inbox:layout";
export const DEFAULT_LAYOUT: Readonly<PanelLayout> = { nav: 16, list: 32, detail: 52 };

export const NAV_MIN = 12;
export const NAV_MAX = 18;
export const NAV_COLLAPSED = 4;
export const LIST_MIN = 24;
export const DETAIL_MIN = 30;
// Below the midpoint between the collapsed size and the minimum, the navigation panel collapses.
export const NAV_COLLAPSE_BELOW = (NAV_COLLAPSED + NAV_MIN) / 2;

const isNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

/** The stored layout when it is usable, else the default. */
export function loadPanelLayout(storage: Pick<Storage, "getItem"> = localStorage): PanelLayout {
  let text: string | null;
  try {
    text = storage.getItem(LAYOUT_KEY);
  } catch {
    return { ...DEFAULT_LAYOUT };
  }
  if (!text) return { ...DEFAULT_LAYOUT };
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { ...DEFAULT_LAYOUT };
  }
  if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) return { ...DEFAULT_LAYOUT };
  const nav = (parsed as { nav?: unknown }).nav;
  // Either the collapsed size (with a tolerance of 1) or an open panel.
  const accepted = isNumber(nav) && (Math.abs(nav - NAV_COLLAPSED) <= 1 || nav >= NAV_MIN);
  return accepted ? (parsed as PanelLayout) : { ...DEFAULT_LAYOUT };
}

export function isNavCollapsedSize(nav: number): boolean {
  return nav < NAV_COLLAPSE_BELOW;
}

const round3 = (value: number) => Math.round(value * 1000) / 1000;

/**
 * Brings a layout within the panels' limits: scaled to add up to 100, then each
 * panel clamped (the navigation panel snapping to collapsed or open), with what
 * that adds or removes taken from or given to its neighbours, nearest first.
 */
export function fitPanelLayout(layout: PanelLayout): PanelLayout {
  const raw = [layout.nav, layout.list, layout.detail].map((v, i) =>
    isNumber(v) && v >= 0 ? v : [DEFAULT_LAYOUT.nav, DEFAULT_LAYOUT.list, DEFAULT_LAYOUT.detail][i],
  );
  const sum = raw[0] + raw[1] + raw[2];
  if (sum <= 0) return { ...DEFAULT_LAYOUT };
  const sizes = raw.map((v) => (v * 100) / sum);

  const min = (i: number) => (i === 0 ? (sizes[0] <= NAV_COLLAPSED ? NAV_COLLAPSED : NAV_MIN) : i === 1 ? LIST_MIN : DETAIL_MIN);
  const max = (i: number) => (i === 0 ? (sizes[0] <= NAV_COLLAPSED ? NAV_COLLAPSED : NAV_MAX) : Infinity);
  const neighbours = [
    [1, 2],
    [2, 0],
    [1, 0],
  ];

  for (let i = 0; i < 3; i++) {
    let target: number;
    if (i === 0 && sizes[0] < NAV_MIN) {
      target = sizes[0] < NAV_COLLAPSE_BELOW ? NAV_COLLAPSED : NAV_MIN;
    } else {
      target = Math.min(Math.max(sizes[i], min(i)), max(i));
    }
    let change = sizes[i] - target; // > 0: freed for the neighbours; < 0: owed by them
    sizes[i] = target;
    for (const j of neighbours[i]) {
      if (change === 0) break;
      if (change > 0) {
        const room = max(j) - sizes[j];
        const give = Math.min(room, change);
        sizes[j] += give;
        change -= give;
      } else {
        const spare = sizes[j] - min(j);
        const take = Math.min(spare, -change);
        sizes[j] -= take;
        change += take;
      }
    }
  }
  return { nav: round3(sizes[0]), list: round3(sizes[1]), detail: round3(sizes[2]) };
}

export function savePanelLayout(layout: PanelLayout, storage: Pick<Storage, "setItem"> = localStorage): void {
  const value: PanelLayout = { nav: round3(layout.nav), list: round3(layout.list), detail: round3(layout.detail) };
  try {
    storage.setItem(LAYOUT_KEY, JSON.stringify(value));
  } catch {
    // A full or unavailable storage only costs the remembered sizes.
  }
}
