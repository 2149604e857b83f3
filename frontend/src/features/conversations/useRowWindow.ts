import { useCallback, useLayoutEffect, useRef, useState, type RefObject } from "react";

/** Lists up to this long draw every row; longer ones only the rows near the view. */
export const WINDOW_FROM = 150;
const ESTIMATED_ROW = 100;
const GAP = 8;
const OVERSCAN = 1000;
// Drawn in the first pass, before the view is measured (that happens before the paint).
const FIRST_PASS = 40;

interface View {
  /** The list's scroll offset within its own box, and the viewport height. */
  top: number;
  height: number;
}

/** The first index whose row ends below `y`. */
function firstEndingBelow(ends: Float64Array, y: number): number {
  let lo = 0;
  let hi = ends.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (ends[mid] <= y) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/**
 * Which rows of a long list to draw inside the surrounding scroll area, with
 * the space above and below them kept, so the scroll bar and every row's
 * place are as if all were drawn. Rows keep their natural height: each drawn
 * row is measured and its height remembered by key.
 */
export function useRowWindow(listRef: RefObject<HTMLElement | null>, keys: string[]) {
  const [view, setView] = useState<View | null>(null);
  const heights = useRef(new Map<string, number>());
  const [, setMeasured] = useState(0);
  const observer = useRef<ResizeObserver | null>(null);
  const long = keys.length > WINDOW_FROM;

  useLayoutEffect(() => {
    const list = listRef.current;
    const viewport = list?.closest<HTMLElement>('[data-slot="scroll-area-viewport"]');
    if (!long || !list || !viewport) return;
    const update = () => {
      const listTop = list.getBoundingClientRect().top - viewport.getBoundingClientRect().top;
      setView((v) => {
        const next = { top: -listTop, height: viewport.clientHeight };
        return v && v.top === next.top && v.height === next.height ? v : next;
      });
    };
    update();
    viewport.addEventListener("scroll", update, { passive: true });
    const resize = new ResizeObserver(update);
    resize.observe(viewport);
    return () => {
      viewport.removeEventListener("scroll", update);
      resize.disconnect();
    };
  }, [long, listRef]);

  // Made on first use: the rows' refs are attached before this hook's own effects run.
  const rowObserver = useCallback(() => {
    observer.current ??= new ResizeObserver((entries) => {
      let changed = false;
      for (const entry of entries) {
        const el = entry.target as HTMLElement;
        const key = el.dataset.rowKey;
        const height = el.offsetHeight;
        if (key && height > 0 && heights.current.get(key) !== height) {
          heights.current.set(key, height);
          changed = true;
        }
      }
      if (changed) setMeasured((n) => n + 1);
    });
    return observer.current;
  }, []);

  useLayoutEffect(
    () => () => {
      observer.current?.disconnect();
      observer.current = null;
    },
    [],
  );

  const measure = useCallback(
    (el: HTMLElement | null) => {
      if (!el) return;
      const rows = rowObserver();
      rows.observe(el);
      return () => rows.unobserve(el);
    },
    [rowObserver],
  );

  if (!long) return { start: 0, end: keys.length, before: 0, after: 0, measure };
  if (view === null) {
    const end = Math.min(keys.length, FIRST_PASS);
    return { start: 0, end, before: 0, after: (keys.length - end) * (ESTIMATED_ROW + GAP), measure };
  }
  // A viewport without height has no layout to window against: draw everything.
  if (view.height === 0) return { start: 0, end: keys.length, before: 0, after: 0, measure };

  const ends = new Float64Array(keys.length);
  let y = 0;
  for (let i = 0; i < keys.length; i++) {
    y += (heights.current.get(keys[i]) ?? ESTIMATED_ROW) + (i > 0 ? GAP : 0);
    ends[i] = y;
  }
  const start = firstEndingBelow(ends, view.top - OVERSCAN);
  const end = Math.min(keys.length, firstEndingBelow(ends, view.top + view.height + OVERSCAN) + 1);
  const startTop = start === 0 ? 0 : ends[start - 1] + GAP;
  const after = end >= keys.length ? 0 : y - ends[end - 1];
  return { start, end, before: startTop, after: Math.max(0, after), measure };
}
