/*
 * Builds the page scripts that the shell adds at document start: the bridge that carries commands
 * and events between the page and the native channel, and two click handlers that send external
 * links to native commands. The bridge must run before the link scripts, because both link scripts
 * call window.__kestrovane.invoke when a matching link is clicked. The bridge text is made of two
 * raw-string halves, with the document key written between them at run time.
 */
#include "shell/scripts.hpp"

#include "json/json.hpp"

namespace kz::shell::scripts {

namespace {
// Ends just after "const key = ", so the key's JSON literal completes that statement. The guard at
// the top turns a second run of the bridge on the same page into a no-op.
constexpr std::string_view kBridgeHead = R"JS((() => {
  if (window.__kestrovane) return;
  const key = )JS";

// A resolved postMessage counts as no answer and is rejected with `ended`, because replies arrive
// only as the rejection's message text. listen stores the handler before it asks the native side,
// so an event sent right away still reaches it, and it removes the handler if the request fails.
// deliver works on a copy of the handlers, so a handler that unsubscribes does not disturb the
// loop, and it rethrows errors on a timer so one failing handler does not stop the rest. The
// property is frozen and cannot be configured, so the page cannot replace it.
constexpr std::string_view kBridgeBody = R"JS(;
  const channel = window.webkit.messageHandlers.kestrovane;
  const ended = "command ended without an answer";
  const handlers = new Map();
  let nextId = 1;

  // The native side answers every message with the text of its reply's
  // error: the envelope {"ok": RESULT} or {"err": TEXT}. A resolved reply or
  // an error of WebKit's own is no answer of the command.
  function settle(e) {
    let r = null;
    try {
      r = JSON.parse(e && typeof e.message === "string" ? e.message : "null");
    } catch (_) {
      throw ended;
    }
    if (r !== null && typeof r === "object") {
      if (Object.hasOwn(r, "ok")) return r.ok;
      if (typeof r.err === "string") throw r.err;
    }
    throw ended;
  }

  function invoke(cmd, args) {
    let text;
    try {
      text = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args, key });
    } catch (e) {
      return Promise.reject(String(e));
    }
    return channel.postMessage(text).then(() => {
      throw ended;
    }, settle);
  }

  async function listen(event, handler) {
    const id = nextId++;
    handlers.set(id, { event, handler });
    try {
      await invoke("plugin:event|listen", { event, handler: id });
    } catch (e) {
      handlers.delete(id);
      throw e;
    }
    let stopped = false;
    return async () => {
      if (stopped) return;
      stopped = true;
      handlers.delete(id);
      await invoke("plugin:event|unlisten", { event, eventId: id });
    };
  }

  function deliver(event, payload) {
    for (const h of Array.from(handlers.values())) {
      if (h.event !== event) continue;
      try {
        h.handler(payload);
      } catch (e) {
        setTimeout(() => { throw e; });
      }
    }
  }

  Object.defineProperty(window, "__kestrovane", {
    value: Object.freeze({ invoke, listen, __deliver: deliver }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)JS";
}  // namespace

// json::write_string appends the key as a quoted, escaped JSON string. For the key abc, the script
// reads `const key = "abc";` followed by the body.
std::string bridge_script(std::string_view document_key) {
  std::string js(kBridgeHead);
  json::write_string(js, document_key);
  js += kBridgeBody;
  return js;
}

// Handles only anchors with target _blank whose href starts with one of the listed schemes, and
// leaves every other click to the page. Because scripts run at document start, the body may not
// exist yet, so attaching waits for DOMContentLoaded. A failed open is ignored.
const char* const kShellLinks = R"JS((() => {
  const schemes = ["http://", "https://", "mailto:", "tel:"];
  const attach = () => {
    document.body.addEventListener("click", (e) => {
      const start = e.target instanceof Element ? e.target : null;
      const link = start ? start.closest("a") : null;
      if (!link) return;
      const href = link.href;
      if (href && link.target === "_blank" && schemes.some((s) => href.startsWith(s))) {
        e.preventDefault();
        window.__kestrovane.invoke("plugin:shell|open", { path: href }).catch(() => {});
      }
    });
  };
  if (document.body) attach();
  else document.addEventListener("DOMContentLoaded", attach, { once: true });
})();
)JS";

// Skips clicks that are already prevented, that use a button other than the primary one, or that
// hold Meta or Alt. When both link scripts are on a page, the body listener runs first during
// bubbling, so a link it handled arrives here already prevented. composedPath also finds anchors
// inside shadow roots. The URL is parsed so that protocol matching uses the normalized form, and
// an href that cannot be parsed is ignored.
const char* const kOpenerLinks = R"JS((() => {
  const protocols = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const link = e.composedPath().find((el) => el instanceof HTMLAnchorElement);
    if (!link || !link.href) return;
    if (!(link.target === "_blank" || e.ctrlKey || e.shiftKey)) return;
    let url;
    try {
      url = new URL(link.href);
    } catch (_) {
      return;
    }
    if (!protocols.includes(url.protocol)) return;
    e.preventDefault();
    window.__kestrovane.invoke("plugin:opener|open_url", { url: url.href }).catch(() => {});
  });
})();
)JS";

}  // namespace kz::shell::scripts
