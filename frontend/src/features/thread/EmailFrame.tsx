import { useRef, type MouseEvent } from "react";
import { openUrl } from "@/lib/shell";

const MIN_HEIGHT = 120;
const OPENABLE = new Set(["http:", "https:", "mailto:", "tel:"]);

// Scripts, forms, pop-ups and navigation of the page stay off. Same origin is
// granted only so the page itself can measure the document and find the link
// under a click; with no script running inside, the e-mail cannot reach the page.
const SANDBOX = "allow-same-origin";

// The frame's nodes come from another realm, so no instanceof checks here.
function linkOf(target: Node | null | undefined): HTMLAnchorElement | null {
  if (!target || typeof target.nodeType !== "number") return null;
  const element = target.nodeType === 1 ? (target as Element) : target.parentElement;
  return (element?.closest("a[href]") as HTMLAnchorElement | null) ?? null;
}

/** The address a link may be opened at outside the app, or null. */
export function openableHref(link: Pick<HTMLAnchorElement, "href">): string | null {
  try {
    const url = new URL(link.href);
    return OPENABLE.has(url.protocol) ? url.href : null;
  } catch {
    return null;
  }
}

/**
 * Shows e-mail HTML as static content, as tall as the content so it never
 * scrolls on its own. A document without scripts runs no event listeners,
 * not even the page's, so the frame takes no pointer input: the page finds
 * the link under a click itself and opens web, mail and phone links in the
 * system's programs. Nothing inside navigates.
 */
export function EmailFrame({ html }: { html: string }) {
  const frame = useRef<HTMLIFrameElement>(null);

  const onLoad = () => {
    const el = frame.current;
    const doc = el?.contentDocument;
    if (!el || !doc) return;
    // The body's height plus its default margins; the root's height also
    // counts child margins that collapse through the body.
    const content = Math.max((doc.body?.scrollHeight ?? 0) + 16, doc.documentElement?.scrollHeight ?? 0);
    // The frame's own border is inside its height.
    const border = el.offsetHeight - el.clientHeight;
    el.style.height = `${Math.max(MIN_HEIGHT, content + border)}px`;
  };

  const linkAt = (e: MouseEvent) => {
    const el = frame.current;
    const doc = el?.contentDocument;
    if (!el || !doc || typeof doc.elementFromPoint !== "function") return null;
    const box = el.getBoundingClientRect();
    return linkOf(doc.elementFromPoint(e.clientX - box.left - el.clientLeft, e.clientY - box.top - el.clientTop));
  };

  const onClick = (e: MouseEvent) => {
    const link = linkAt(e);
    const href = link && openableHref(link);
    if (href) openUrl(href).catch(() => {});
  };

  return (
    <div onClick={onClick} onMouseMove={(e) => (e.currentTarget.style.cursor = linkAt(e) ? "pointer" : "")}>
      <iframe
        ref={frame}
        title="Email content"
        sandbox={SANDBOX}
        srcDoc={html}
        onLoad={onLoad}
        className="pointer-events-none block w-full rounded-lg border bg-white"
        style={{ minHeight: MIN_HEIGHT }}
      />
    </div>
  );
}
