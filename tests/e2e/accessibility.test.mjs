// Keyboard and assistive technology in the real window, light and dark:
// axe-core on the sign-in steps, the inbox with a thread, each side panel and
// each dialog; focus into a side panel and back to the control that opened a
// panel or a dialog; the list header under a long location name; the focus
// ring and the outbound time measured in the window's pixels.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import { sleep, startApp, startSeededDemo } from "./lib.mjs";
import { ollamaServer } from "./inbox-peers.mjs";
import { clickButton, openConversation, resizePage, showTheme, typeInto, waitForText, waitUntil } from "./inbox-page.mjs";
import { contrast, decodePng, pixel, textContrast } from "./pixels.mjs";

// The front end's own copy of axe-core (a development package of frontend/).
const AXE = readFileSync(
  createRequire(fileURLToPath(new URL("../../frontend/package.json", import.meta.url))).resolve("axe-core/axe.min.js"),
  "utf8",
);
// The rules every screen must pass; what else axe finds is printed.
const REQUIRED = ["region", "landmark-one-main", "page-has-heading-one", "scrollable-region-focusable"];

const LONG_NAME = "Westbrook Plumbing & Heating Services (North County)";
const NOW = Date.now();
const sms = (id, minutes, body, direction) => ({
  id,
  conversationId: "conv-ana",
  type: 2,
  body,
  direction,
  dateAdded: new Date(NOW - minutes * 60_000).toISOString(),
  messageType: "TYPE_SMS",
});

const SEED = {
  account: {
    code: "123456",
    sessionToken: "e2e-a11y-session",
    user: { name: "Casey Writer", email: "casey@example.com" },
    locations: [
      { locationId: "loc-w", locationName: LONG_NAME },
      { locationId: "loc-h", locationName: "Harbour Street Dental" },
    ],
  },
  crm: [
    {
      method: "GET",
      path: "/conversations/search",
      query: { locationId: "loc-w" },
      answer: {
        conversations: [
          {
            id: "conv-ana",
            locationId: "loc-w",
            contactId: "c-ana",
            type: "TYPE_PHONE",
            unreadCount: 1,
            lastMessageBody: "The boiler is making a knocking noise again.",
            lastMessageType: "TYPE_SMS",
            lastMessageDate: NOW - 2 * 60_000,
            starred: false,
            fullName: "Ana Moreno",
            phone: "+15550101001",
            email: "ana@example.com",
          },
        ],
      },
    },
    { method: "GET", path: "/conversations/search", query: { locationId: "loc-h" }, answer: { conversations: [] } },
    {
      method: "GET",
      path: "/conversations/conv-ana/messages",
      answer: {
        messages: {
          lastMessageId: null,
          nextPage: false,
          // Longer than the view: the message area scrolls, with nothing in it to focus.
          messages: [
            sms("a3", 2, "The boiler is making a knocking noise again.", "inbound"),
            sms("a2", 30, "Our engineer can come on Thursday between 8 and 10 am.", "outbound"),
            ...Array.from({ length: 12 }, (_, i) =>
              sms(`e${i}`, 60 + i * 60, i % 2 ? "Thanks, the radiators upstairs are warm again." : "The pressure gauge reads 1.5 bar after the top-up.", i % 2 ? "inbound" : "outbound"),
            ),
            sms("a1", 900, "Hello, could someone look at our boiler this week?", "inbound"),
          ],
        },
      },
    },
    { method: "GET", path: "/phone-system/numbers/location/loc-w", answer: { numbers: [{ sid: "PN1", phoneNumber: "+15550100000", friendlyName: "Office" }] } },
    { method: "GET", path: "/contacts/c-ana", answer: { contact: { id: "c-ana", name: "Ana Moreno", email: "ana@example.com", tags: ["boiler"] } } },
    { method: "GET", path: "/contacts/c-ana/notes", answer: { notes: [] } },
    { method: "GET", path: "/contacts/c-ana/tasks", answer: { tasks: [] } },
    { method: "GET", path: "/contacts/c-ana/appointments", answer: { appointments: [] } },
    { method: "POST", path: "/contacts/search", answer: { contacts: [{ id: "c-ana", name: "Ana Moreno", phone: "+15550101001" }] } },
  ],
};

let demo;
let ollama;
before(async () => {
  demo = await startSeededDemo(SEED, "a11y");
  ollama = await ollamaServer({ models: ["llama3.2"], reply: "Ana reports a knocking boiler; a visit is offered on Thursday." });
});
after(async () => {
  await ollama?.close();
  demo?.stop();
});

/** Runs axe-core on the page: the required rules' violations, and the others. */
async function axe(app, screen) {
  if (!(await app.exec("return !!window.axe;"))) await app.exec(AXE);
  const result = await app.execAsync(
    `const done = arguments[arguments.length - 1];
     // Let opening animations end: a half-faded dialog reads as low contrast.
     Promise.all(document.getAnimations().map((a) => a.finished.catch(() => {})))
       .then(() => axe.run(document, { iframes: false, resultTypes: ["violations"] }))
       .then((r) => done(r.violations.map((v) => ({ id: v.id, nodes: v.nodes.map((n) => n.target.join(" ")) }))), (e) => done({ error: String(e) }));`,
  );
  assert.ok(Array.isArray(result), `${screen}: axe ran ${JSON.stringify(result)}`);
  const required = result.filter((v) => REQUIRED.includes(v.id));
  assert.deepEqual(required, [], `${screen}: ${JSON.stringify(required)}`);
  for (const v of result) console.log(`${screen}: axe ${v.id} on ${v.nodes.length} node(s): ${v.nodes.join(" | ")}`);
}

// Runs in the page: the focused element, described by what the tests name it by.
const FOCUSED = `
  const el = document.activeElement;
  return {
    name: (el.getAttribute("aria-label") || el.textContent || "").trim().slice(0, 40),
    tag: el.tagName,
    panel: el.closest("aside")?.getAttribute("aria-label") ?? null,
  };
`;

const waitForFocus = (app, name, what) =>
  waitUntil(app, `const el = document.activeElement; return el && (el.getAttribute("aria-label") || el.textContent || "").trim() === arguments[0];`, [name], what);

async function checkTheme(theme) {
  const app = await startApp(undefined, { ...demo.env, KZ_AI_OLLAMA_URL: ollama.url, KZ_AI_LMSTUDIO_URL: "http://127.0.0.1:9/v1" });
  try {
    await waitForText(app, "Connect Your Agency");
    await showTheme(app, theme, "Connect Your Agency");
    await axe(app, `${theme}, landing page`);

    await clickButton(app, "Sign In With Your Email");
    await waitForText(app, "one-time code");
    await axe(app, `${theme}, e-mail step`);
    await typeInto(app, "Email", "casey@example.com");
    await clickButton(app, "Send Code");
    await waitForText(app, "Enter it below.");
    await axe(app, `${theme}, code step`);
    await typeInto(app, "Code", "123456");
    await clickButton(app, "Verify");
    await waitForText(app, "Select a conversation to read it");
    assert.deepEqual(await app.invoke("ai_set_settings", { provider: "ollama", model: "llama3.2", memoryEnabled: true }), { ok: null });
    await showTheme(app, theme);

    await openConversation(app, "Ana Moreno");
    await waitForText(app, "Our engineer can come");
    await axe(app, `${theme}, inbox with a thread`);

    for (const [opener, panel, ready] of [
      ["View contact", "Contact", "boiler"],
      ["AI Assistant", "AI Assistant", "knocking boiler"],
    ]) {
      await clickButton(app, opener);
      await waitForText(app, ready);
      assert.equal((await app.exec(FOCUSED)).panel, panel, `${theme}: the focus is in the ${panel} panel once it opens`);
      await axe(app, `${theme}, ${panel} panel`);
      await app.exec(`document.querySelector('aside[aria-label="' + arguments[0] + '"] button[aria-label="Close"]').click();`, [panel]);
      await waitForFocus(app, opener, `the focus back on ${opener} after the ${panel} panel closed`);
    }

    for (const [opener, title] of [
      ["New Message", "New message"],
      ["Settings", "Settings"],
    ]) {
      await clickButton(app, opener);
      await waitUntil(app, "return document.querySelector('[role=dialog] h2')?.textContent === arguments[0];", [title], `the ${opener} dialog`);
      await axe(app, `${theme}, ${opener} dialog`);
      await app.keys("\uE00C");
      await waitUntil(app, "return !document.querySelector('[role=dialog]');", [], `the ${opener} dialog to close`);
      await waitForFocus(app, opener, `the focus back on ${opener} after Escape`);
    }
    return app;
  } catch (e) {
    await app.close();
    throw e;
  }
}

/** The page's pixels, with the box of the element the script returns. */
async function shot(app, script, args = []) {
  const box = await app.exec(script, args);
  return { image: decodePng(await app.screenshot()), box };
}

// Runs in the page: the text of the outbound bubble and the time under it.
const OUTBOUND = `
  const bubble = [...document.querySelectorAll('[role="log"] .bg-primary')].find((b) => b.textContent.includes("Our engineer"));
  const [text, time] = bubble.querySelectorAll("p");
  const box = (el) => { const r = el.getBoundingClientRect(); return { x: Math.ceil(r.x), y: Math.ceil(r.y), width: Math.floor(r.width), height: Math.floor(r.height) }; };
  return { text: box(text), time: box(time) };
`;

async function checkLooks(app, theme) {
  // The outbound time is as legible as the bubble's text.
  const { image, box } = await shot(app, OUTBOUND);
  const text = textContrast(image, box.text);
  const time = textContrast(image, box.time);
  assert.ok(time.ratio >= text.ratio * 0.95, `${theme}: the time ${JSON.stringify(time)} against the text ${JSON.stringify(text)}`);

  // The focus ring of a control reached by the keyboard stands out 3:1 from the page around it.
  await app.keys("\uE004");
  await app.exec(`document.querySelector('button[aria-label="Star"]').focus();`);
  assert.equal(await app.exec(`return document.activeElement.matches(':focus-visible');`), true, `${theme}: Star shows its focus`);
  // The ring fades in; on a busy machine the window shows it some frames later.
  await app.execAsync(
    `const done = arguments[arguments.length - 1];
     Promise.all(document.activeElement.getAnimations().map((a) => a.finished)).then(() => requestAnimationFrame(() => requestAnimationFrame(done)));`,
  );
  let ring;
  let around;
  for (const until = Date.now() + 3000; ; ) {
    const star = await shot(app, `const r = document.querySelector('button[aria-label="Star"]').getBoundingClientRect(); return { x: r.x, y: r.bottom, width: r.width };`);
    const x = Math.round(star.box.x + star.box.width / 2);
    ring = pixel(star.image, x, Math.floor(star.box.y) + 1);
    around = pixel(star.image, x, Math.floor(star.box.y) + 8);
    if (ring.join() !== around.join() || Date.now() > until) break;
    await sleep(100);
  }
  assert.ok(contrast(ring, around) >= 3, `${theme}: the ring ${ring} against ${around}: ${contrast(ring, around).toFixed(2)}`);

  // The list header cuts a long location name, at the default size and the smallest.
  await clickButton(app, "All Locations");
  await app.exec(`[...document.querySelectorAll('[role="menuitemradio"]')].find((i) => i.textContent === arguments[0]).click();`, [LONG_NAME]);
  await waitUntil(app, `return !!document.querySelector('button[title="' + arguments[0] + '"]');`, [LONG_NAME], "the location's menu button");
  for (const size of [{ width: 1180, height: 760 }, { width: 860, height: 480 }]) {
    await resizePage(app, size);
    const header = await app.exec(`
      const button = document.querySelector('button[title="' + arguments[0] + '"]');
      const row = button.parentElement;
      // The list's column, and the panel that holds it.
      const column = row.parentElement;
      const label = button.querySelector("span") ?? button;
      return {
        rowFits: row.scrollWidth <= row.clientWidth && button.getBoundingClientRect().right <= row.getBoundingClientRect().right + 0.5,
        listScrolls: [column, column.parentElement].some((el) => el.scrollWidth > el.clientWidth),
        cut: label.scrollWidth > label.clientWidth && getComputedStyle(label).textOverflow === "ellipsis",
        text: label.textContent,
      };`, [LONG_NAME]);
    assert.deepEqual(header, { rowFits: true, listScrolls: false, cut: true, text: LONG_NAME }, `${theme}, ${size.width}x${size.height}`);
  }
  await resizePage(app, { width: 1180, height: 760 });
}

for (const theme of ["light", "dark"]) {
  test(`${theme}: landmarks, one level-one heading, focusable scroll areas and focus that returns`, async () => {
    const app = await checkTheme(theme);
    try {
      await checkLooks(app, theme);
    } finally {
      // The next app starts signed out: the keyring is this run's.
      await app.invoke("clear_session_token");
      await app.close();
    }
  });
}
