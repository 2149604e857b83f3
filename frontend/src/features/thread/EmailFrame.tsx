import { useRef } from "react";
import { openUrl } from "@/lib/shell";

const MIN_HEIGHT = 120;
const OPENABLE = new Set(["http:", "https:", "mailto:", "tel:"]);

// Scripts, forms, pop-ups and navigation of the page stay off. Same origin is
// granted only so the page itself can measure the document and catch its link
// clicks; with no script running inside, the e-mail cannot reach the page.
const SANDBOX = "allow-same-origin";

// The frame's nodes come from another realm, so no instanceof checks here.
function linkOf(target: EventTarget | null): HTMLAnchorElement | null {
  const node = target as Node | null;
  if (!node || typeof node.nodeType !== "number") return null;
  const element = node.nodeType === 1 ? (node as Element) : node.parentElement;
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

/** Shows e-mail HTML as static content, as tall as the content so it never scrolls on its own. */
export function EmailFrame({ html }: { html: string }) {
  const frame = useRef<HTMLIFrameElement>(null);
  const watched = useRef(new WeakSet<Document>());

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
    if (watched.current.has(doc)) return;
    watched.current.add(doc);
    // A link never navigates the frame; web, mail and phone links open in the system's programs.
    doc.addEventListener("click", (e) => {
      const link = linkOf(e.target);
      if (!link) return;
      e.preventDefault();
      const href = openableHref(link);
      if (href) openUrl(href).catch(() => {});
    });
  };

  return (
    <iframe
      ref={frame}
      title="Email content"
      sandbox={SANDBOX}
      srcDoc={html}
      onLoad={onLoad}
      className="block w-full rounded-lg border bg-white"
      style={{ minHeight: MIN_HEIGHT }}
    />
  );
}
