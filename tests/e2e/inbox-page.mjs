// Page-side helpers for driving the inbox screens of a started app: find by
// accessible name or text, click, type into React-controlled fields, pick files.
import { sleep } from "./lib.mjs";

// Runs in the page: the element's accessible name as the tests use it.
const NAME_OF = `
  const nameOf = (el) => (el.getAttribute("aria-label") || el.textContent || "").trim();
`;

export async function waitUntil(app, script, args = [], what = script, timeoutMs = 15000) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const value = await app.exec(script, args);
    if (value) return value;
    if (Date.now() > until) {
      const page = await app.exec("return document.body.innerText;").catch(() => "?");
      throw new Error(`timed out waiting for: ${what}\n--- page ---\n${page}`);
    }
    await sleep(50);
  }
}

export const waitForText = (app, text) =>
  waitUntil(app, "return document.body.innerText.includes(arguments[0]);", [text], `text "${text}"`);

let marks = 0;

/**
 * Clicks, through WebDriver's own pointer, the first button (or link, tab) whose
 * accessible name is `name` (or starts with it, when `prefix`) and is enabled.
 */
export async function clickButton(app, name, { prefix = false } = {}) {
  const mark = `m${++marks}`;
  await waitUntil(
    app,
    `${NAME_OF}
     const [name, prefix, mark] = arguments;
     const el = [...document.querySelectorAll("button, a, [role=tab]")].find((b) => {
       const n = nameOf(b);
       return (prefix ? n.startsWith(name) : n === name) && !b.disabled;
     });
     if (!el) return false;
     el.setAttribute("data-e2e", mark);
     return true;`,
    [name, prefix, mark],
    `button "${name}"`,
  );
  await app.click(await app.find(`[data-e2e="${mark}"]`));
}

// Runs in the page: the field labelled `label` (aria-label, or a <label> for it).
const FIELD = `
  const fieldOf = (label) =>
    document.querySelector('[aria-label="' + label + '"]') ||
    document.getElementById([...document.querySelectorAll("label")].find((l) => l.textContent.trim() === label)?.htmlFor || "");
`;

/**
 * Appends text to a field found by its label, as the user's input would, and
 * waits until the page has taken it (a field typed into the moment it appears
 * can be redrawn with its old value).
 */
export async function typeInto(app, label, text) {
  const before = await waitUntil(
    app,
    `${FIELD} const el = fieldOf(arguments[0]); return el ? [el.value] : false;`,
    [label],
    `field "${label}"`,
  );
  const expected = before[0] + text;
  await waitUntil(
    app,
    `${FIELD}
     const [label, expected] = arguments;
     const el = fieldOf(label);
     if (!el) return false;
     if (el.value === expected) return true;
     const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
     Object.getOwnPropertyDescriptor(proto, "value").set.call(el, expected);
     el.dispatchEvent(new Event("input", { bubbles: true }));
     return false;`,
    [label, expected],
    `field "${label}" to hold the typed text`,
  );
}

/** Hands files to the composer's file picker: [{name, type, base64}]. */
export async function pickFiles(app, files) {
  await waitUntil(
    app,
    `const input = document.querySelector('input[type=file]');
     if (!input) return false;
     const dt = new DataTransfer();
     for (const f of arguments[0]) {
       const bytes = Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0));
       dt.items.add(new File([bytes], f.name, { type: f.type }));
     }
     input.files = dt.files;
     input.dispatchEvent(new Event("change", { bubbles: true }));
     return true;`,
    [files],
    "the file picker",
  );
}

export async function pressCtrlEnter(app, label) {
  await app.exec(
    `document.querySelector('[aria-label="' + arguments[0] + '"]').dispatchEvent(
       new KeyboardEvent("keydown", { key: "Enter", ctrlKey: true, bubbles: true, cancelable: true }));`,
    [label],
  );
}

/** Opens a conversation of the list by the name on its row. */
export async function openConversation(app, name) {
  const mark = `m${++marks}`;
  await waitUntil(
    app,
    `const row = [...document.querySelectorAll("button")].find((b) => b.querySelector(".font-semibold")?.textContent.trim() === arguments[0]);
     if (!row) return false;
     row.setAttribute("data-e2e", arguments[1]);
     return true;`,
    [name, mark],
    `conversation "${name}"`,
  );
  await app.click(await app.find(`[data-e2e="${mark}"]`));
}

export async function waitForRequests(peer, method, path, count = 1) {
  const until = Date.now() + 15000;
  while (peer.of(method, path).length < count) {
    if (Date.now() > until) throw new Error(`no ${method} ${path} reached the fake`);
    await sleep(50);
  }
  return peer.of(method, path);
}

const pageSize = (app) => app.exec("return [innerWidth, innerHeight];");

/** Sizes the window so that the page gets exactly width x height (the window adds its menu bar). */
export async function resizePage(app, { width, height }) {
  let target = { width, height };
  for (let i = 0; i < 4; i++) {
    await app.setWindowRect(target);
    // The page learns its new size a moment after the window has it.
    const until = Date.now() + 500;
    let [w, h] = await pageSize(app);
    while ((w !== width || h !== height) && Date.now() < until) {
      await sleep(50);
      [w, h] = await pageSize(app);
    }
    if (w === width && h === height) return;
    target = { width: target.width + width - w, height: target.height + height - h };
  }
  throw new Error(`the page is ${(await pageSize(app)).join("x")}, not ${width}x${height}`);
}

/**
 * Starts the page again and waits until the new page shows `readyText`; the
 * old page, which may show the same text a moment longer, is told apart by a
 * mark it carries. `before` runs in the old page first.
 */
export async function reloadPage(app, readyText = "Select a conversation to read it", before = "", args = []) {
  // The reload starts after this script has answered.
  await app.exec(`${before}; window.__kzOldPage = true; setTimeout(() => location.reload(), 0);`, args);
  const until = Date.now() + 20_000;
  for (;;) {
    const shown = await app
      .exec(`return !window.__kzOldPage && document.body.innerText.includes(arguments[0]);`, [readyText])
      .catch(() => false); // a script caught by the unload
    if (shown) return;
    if (Date.now() > until) throw new Error(`the page did not come back showing "${readyText}"`);
    await sleep(50);
  }
}

/** Starts the page again in the given appearance, as a stored choice does. */
export async function showTheme(app, theme, readyText = "Select a conversation to read it") {
  await reloadPage(app, readyText, `localStorage.setItem("kestrovane-inbox:theme", arguments[0])`, [theme]);
  const dark = await app.exec("return document.documentElement.classList.contains('dark');");
  if (dark !== (theme === "dark")) throw new Error(`the page is not in the ${theme} theme`);
}
