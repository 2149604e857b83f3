import { useEffect, useMemo, useRef } from "react";

const MIN_HEIGHT = 120;
const OPENABLE = new Set(["http:", "https:", "mailto:", "tel:"]);

// Scripts, forms, pop-ups and navigation of the page stay off. Same origin is
// granted only so the page itself can measure the document; with no script
// running inside, the e-mail cannot reach the page.
const SANDBOX = "allow-same-origin";

/** The address a link of the mail may be opened at outside the app, or null. */
function openableHref(href: string, base?: string): string | null {
  try {
    const url = new URL(href, base);
    return OPENABLE.has(url.protocol) ? url.href : null;
  } catch {
    return null;
  }
}

function absoluteOrNone(href: string | null | undefined): string | undefined {
  if (!href) return undefined;
  try {
    return new URL(href).href;
  } catch {
    return undefined;
  }
}

/**
 * The e-mail's document as the frame gets it. Its links navigate the frame
 * itself, which the shell never lets happen: it hands a link the user
 * activates (click or keyboard) to the system's browser, mail or phone
 * program instead. So targets go (a pop-up would be blocked without a word),
 * each link gets the absolute address it stands for, and links the shell
 * would not hand on become plain text: other schemes, and relative ones
 * without a base of the mail's own, which would point into the app.
 * Parsing here runs nothing: the parsed document has no window.
 */
export function frameDocument(html: string): string {
  const doc = new DOMParser().parseFromString(html, "text/html");
  const base = absoluteOrNone(doc.querySelector("base[href]")?.getAttribute("href"));
  for (const el of doc.querySelectorAll("[target]")) el.removeAttribute("target");
  for (const link of doc.querySelectorAll("a[href], area[href]")) {
    const href = openableHref(link.getAttribute("href") ?? "", base);
    if (href) link.setAttribute("href", href);
    else link.removeAttribute("href");
  }
  return `${doctypeOf(doc)}${doc.documentElement.outerHTML}`;
}

/**
 * The mail's own doctype, identifiers included (they choose the rendering
 * mode), or nothing when it has none.
 */
function doctypeOf(doc: Document): string {
  const type = doc.doctype;
  if (!type) return "";
  const quoted = (id: string) => (id.includes('"') ? `'${id}'` : `"${id}"`);
  const ids = type.publicId
    ? ` PUBLIC ${quoted(type.publicId)}${type.systemId ? ` ${quoted(type.systemId)}` : ""}`
    : type.systemId
      ? ` SYSTEM ${quoted(type.systemId)}`
      : "";
  return `<!DOCTYPE ${type.name}${ids}>`;
}

/**
 * Shows e-mail HTML as static content, as tall as the content so it never
 * scrolls on its own. Text can be selected and copied as on any page.
 */
export function EmailFrame({ html }: { html: string }) {
  const frame = useRef<HTMLIFrameElement>(null);
  const srcDoc = useMemo(() => frameDocument(html), [html]);

  const measure = () => {
    const el = frame.current;
    const doc = el?.contentDocument;
    if (!el || !doc?.body) return;
    // The frame starts at the minimum height, so the document's scroll height
    // is the content's own (the body with its margins, 16 px by default) when
    // that is taller, and the minimum otherwise: never the frame's old height.
    el.style.height = `${MIN_HEIGHT}px`;
    const root = doc.scrollingElement ?? doc.documentElement;
    el.style.height = `${Math.max(MIN_HEIGHT, root?.scrollHeight ?? 0)}px`;
  };

  // A narrower frame (a side panel opened, a smaller window) makes the text
  // reflow taller: measure again whenever the width changes, on the next
  // frame, once the mail's document has taken the new width. Height changes
  // are the measuring's own and are left alone.
  useEffect(() => {
    const el = frame.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    let width = el.clientWidth;
    let pending = 0;
    const observer = new ResizeObserver(() => {
      if (el.clientWidth === width) return;
      width = el.clientWidth;
      cancelAnimationFrame(pending);
      pending = requestAnimationFrame(measure);
    });
    observer.observe(el);
    return () => {
      observer.disconnect();
      cancelAnimationFrame(pending);
    };
  }, []);

  return (
    <div className="overflow-hidden rounded-md border bg-white">
      <iframe
        ref={frame}
        title="Email content"
        sandbox={SANDBOX}
        srcDoc={srcDoc}
        onLoad={measure}
        className="block w-full border-0"
        style={{ height: MIN_HEIGHT }}
      />
    </div>
  );
}
