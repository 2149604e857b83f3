// The reading side of the inbox on the real app against the seeded fake
// account server and CRM: the merged list, search, the thread with its
// e-mail frame and voicemail, star, delete and the contact panel's notes.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, rmSync } from "node:fs";
import { sleep, startApp, startSeededDemo } from "./lib.mjs";

const T0 = Date.UTC(2026, 0, 10, 12, 0, 0);
const iso = (minutes) => new Date(T0 + minutes * 60_000).toISOString();

const conv = (id, locationId, name, lastMessageDate, extra = {}) => ({
  id,
  locationId,
  contactId: `c-${id}`,
  type: "TYPE_PHONE",
  unreadCount: 0,
  lastMessageBody: `Last from ${name}`,
  lastMessageType: "TYPE_SMS",
  lastMessageDate,
  starred: false,
  fullName: name,
  phone: "+15550100",
  ...extra,
});
const msg = (id, conversationId, minutes, body, extra = {}) => ({
  id,
  conversationId,
  type: 1,
  body,
  direction: "inbound",
  status: "received",
  dateAdded: iso(minutes),
  messageType: "TYPE_SMS",
  ...extra,
});
const route = (method, path, answer, more = {}) => ({ method, path, answer, ...more });

// Thirty messages, newest first as the CRM sends them.
const LONG = Array.from({ length: 30 }, (_, i) => msg(`long-${30 - i}`, "conv-long", 30 - i, `Message ${30 - i}`));
// The link fills most of the frame, so a click at the frame's centre lands on it.
const FRAME_HTML =
  '<p id="greeting">Hello from the frame</p><a id="out" href="https://example.com/offer" style="display:block;height:400px">Offer</a>' +
  '<script>document.body.setAttribute("data-ran", "yes"); parent.document.title = "owned";</script>';

const SEED = {
  account: {
    code: "123456",
    sessionToken: "e2e-reading-session",
    user: { name: "E2E User", email: "e2e@example.com" },
    locations: [
      { locationId: "loc-a", locationName: "Alpha" },
      { locationId: "loc-b", locationName: "Beta" },
      { locationId: "loc-down", locationName: "Down" },
    ],
  },
  crm: [
    // A search with a text goes to every location with that text.
    route("GET", "/conversations/search", { conversations: [conv("found-a", "loc-a", "Zed Alpha", T0)] }, { query: { locationId: "loc-a", query: "zed" } }),
    route("GET", "/conversations/search", { conversations: [conv("found-b", "loc-b", "Zed Beta", T0 - 1)] }, { query: { locationId: "loc-b", query: "zed" } }),
    route("GET", "/conversations/search", { message: "down for maintenance" }, { query: { locationId: "loc-down" }, status: 500 }),
    route(
      "GET",
      "/conversations/search",
      {
        conversations: [
          conv("conv-long", "loc-a", "Long Thread", T0 - 60_000),
          conv("conv-mail", "loc-a", "Mail Person", T0 - 3 * 60_000, { lastMessageType: "TYPE_EMAIL" }),
        ],
      },
      { query: { locationId: "loc-a" } },
    ),
    route(
      "GET",
      "/conversations/search",
      {
        conversations: [
          conv("conv-voice", "loc-b", "Voice Caller", T0 - 2 * 60_000, { lastMessageType: "TYPE_VOICEMAIL" }),
          conv("conv-refused", "loc-b", "Stubborn One", T0 - 4 * 60_000),
        ],
      },
      { query: { locationId: "loc-b" } },
    ),
    route("GET", "/conversations/conv-long/messages", { messages: { lastMessageId: "long-1", nextPage: false, messages: LONG } }),
    route("GET", "/conversations/conv-mail/messages", {
      messages: {
        lastMessageId: "mail-1",
        nextPage: false,
        messages: [msg("mail-1", "conv-mail", 1, "Short preview", { messageType: "TYPE_EMAIL", type: 3, subject: "Your offer", emailMessageId: "em-1" })],
      },
    }),
    route("GET", "/conversations/messages/email/em-1", { id: "em-1", body: FRAME_HTML, contentType: "text/html" }),
    route("GET", "/conversations/conv-voice/messages", {
      messages: {
        lastMessageId: "vm-1",
        nextPage: false,
        messages: [msg("vm-1", "conv-voice", 1, "Voicemail left", { messageType: "TYPE_VOICEMAIL", type: 10 })],
      },
    }),
    route("GET", "/conversations/locations/loc-b/messages/vm-1/transcription", [
      { sentenceIndex: 0, transcript: "Hi, it's the caller." },
      { sentenceIndex: 1, transcript: "Please ring back." },
    ]),
    route("GET", "/conversations/messages/vm-1/locations/loc-b/recording", "ID3-fake-audio"),
    route("GET", "/conversations/conv-refused/messages", { messages: { lastMessageId: null, nextPage: false, messages: [] } }),
    // Only the right request bodies are answered; anything else gets the fake's 404.
    route("PUT", "/conversations/conv-long", { conversation: null, id: "conv-long" }, { bodyContains: '"starred":true' }),
    route("DELETE", "/conversations/conv-long", { succeeded: true }),
    route("DELETE", "/conversations/conv-refused", { succeded: false }),
    route("GET", "/contacts/c-conv-long", { contact: { id: "c-conv-long", name: "Long Thread", email: "long@example.com", tags: ["e2e"] } }),
    route("GET", "/contacts/c-conv-long/notes", { notes: [{ id: "note-old", body: "An older note", dateAdded: iso(-100) }] }),
    route("GET", "/contacts/c-conv-long/tasks", { tasks: [] }),
    route("GET", "/contacts/c-conv-long/appointments", { appointments: [] }),
    route("POST", "/contacts/c-conv-long/notes", { note: { id: "note-new", body: "Call back on Friday", dateAdded: iso(5) } }, { bodyContains: "Call back on Friday" }),
  ],
};

let demo;
let app;


const until = async (what, check, ms = 10_000) => {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
};

// Page helpers, run inside the page.
const texts = (selector) => app.exec(`return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent);`, [selector]);
// By accessible label, else by exact text, else a row whose text starts with it.
const clickButton = (label) =>
  app.exec(
    `const all = [...document.querySelectorAll("button")];
     const b = all.find((b) => b.getAttribute("aria-label") === arguments[0]) ??
       all.find((b) => b.textContent.trim() === arguments[0]) ??
       all.find((b) => b.closest('ul[aria-label="Conversations"]') && b.textContent.startsWith(arguments[0]));
     if (!b) return false; b.click(); return true;`,
    [label],
  );
const bodyHas = (text) => app.exec(`return document.body.innerText.includes(arguments[0]);`, [text]);
const rowNames = () =>
  app.exec(`return [...document.querySelectorAll('ul[aria-label="Conversations"] > li > button > div > span:first-child')].map((e) => e.textContent);`);
const typeSearch = (text) =>
  app.exec(
    `const input = document.querySelector('input[placeholder="Search conversations"]');
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, arguments[0]);
     input.dispatchEvent(new Event("input", { bubbles: true }));`,
    [text],
  );
const open = async (name) => {
  await until(`row ${name}`, () => clickButton(name));
  await until(`thread of ${name}`, () => app.exec(`return document.querySelector("header h2")?.textContent === arguments[0];`, [name]));
};

before(async () => {
  demo = await startSeededDemo(SEED, "reading");
  app = await startApp(undefined, demo.env);
  // Sign in by code, keep the token, and start the page again as after a restart.
  const token = await app.invoke("verify_sign_in_code", { email: "e2e@example.com", code: "123456" });
  assert.equal(token.ok, "e2e-reading-session");
  assert.deepEqual(await app.invoke("save_session_token", { token: token.ok }), { ok: null });
  await app.exec("location.reload();");
  await until("the inbox", () => app.exec(`return document.querySelector("h1")?.textContent === "Zidad";`), 20_000);
});

after(async () => {
  await app?.close();
  demo?.stop();
});

test("merges two locations newest first and counts the failing one", async () => {
  await until("the rows", async () => (await rowNames()).length === 4);
  assert.deepEqual(await rowNames(), ["Long Thread", "Voice Caller", "Mail Person", "Stubborn One"]);
  assert.ok(await bodyHas("1 location(s) unavailable — pull to retry"));
  assert.equal(await bodyHas("down for maintenance"), false, "no error line while others loaded");
});

test("a search sends its text to every location", async () => {
  await typeSearch("zed");
  await until("the search results", async () => (await rowNames()).join() === "Zed Alpha,Zed Beta");
  await typeSearch("");
  await until("the full list", async () => (await rowNames()).length === 4);
});

test("a thread shows oldest first and scrolls to the newest", async () => {
  await open("Long Thread");
  await until("the messages", async () => (await texts("p")).includes("Message 30"));
  const bodies = (await texts("p")).filter((t) => /^Message \d+$/.test(t));
  assert.deepEqual(bodies, Array.from({ length: 30 }, (_, i) => `Message ${i + 1}`));
  await until("the scroll to the bottom", () =>
    app.exec(
      `const v = document.querySelector('[role="log"][aria-label="Messages"]').closest('[data-slot="scroll-area-viewport"]');
       return v.scrollHeight > v.clientHeight && Math.abs(v.scrollTop + v.clientHeight - v.scrollHeight) <= 2;`,
    ),
  );
});

test("star and delete send the right requests", async () => {
  await open("Long Thread");
  await clickButton("Star");
  await sleep(500);
  assert.equal(await app.exec(`return document.querySelector('button[aria-label="Star"]').getAttribute("aria-pressed");`), "true");
  assert.equal(await bodyHas("Resource not found."), false, "the star request carried starred true");

  await clickButton("Delete");
  await until("the empty detail panel", () => bodyHas("Select a conversation to read it"));

  await open("Stubborn One");
  await clickButton("Delete");
  await until("the refusal", () => bodyHas("The conversation could not be deleted."));
  assert.equal(await app.exec(`return document.querySelector('button[aria-label="Delete"]').disabled;`), false);
});

test("a full e-mail renders in the frame, its script does not run, and its link opens outside", async () => {
  rmSync(app.profile.opened, { force: true });
  await open("Mail Person");
  await until("the e-mail card", () => bodyHas("Your offer"));
  await clickButton("View full email");
  const frame = await until("the frame's document", () =>
    app.exec(`const f = document.querySelector('iframe[title="Email content"]');
              return f?.contentDocument?.getElementById("greeting") ? { sandbox: f.getAttribute("sandbox"), height: f.offsetHeight } : null;`),
  );
  assert.doesNotMatch(frame.sandbox, /allow-scripts|allow-forms|allow-popups|allow-top-navigation/);
  assert.ok(frame.height >= 120);
  await sleep(300);
  assert.equal(
    await app.exec(`return document.querySelector('iframe[title="Email content"]').contentDocument.body.getAttribute("data-ran");`),
    null,
  );
  assert.equal(await app.title(), "Kestrovane Zidad");
  // A real click in the frame lands on the link; the shell hands it to the opener.
  await app.click(await app.find('div:has(> iframe[title="Email content"])'));
  await until("the opened link", () => existsSync(app.profile.opened));
  await sleep(300);
  assert.deepEqual(readFileSync(app.profile.opened, "utf8").trim().split("\n"), ["https://example.com/offer"]);
  assert.equal(
    await app.exec(`return document.querySelector('iframe[title="Email content"]').contentDocument.getElementById("greeting")?.textContent;`),
    "Hello from the frame",
    "the frame did not navigate",
  );
  assert.equal(
    await app.exec(`return document.querySelector('iframe[title="Email content"]').contentDocument.URL;`),
    "about:srcdoc",
  );
});

test("a voicemail plays from a blob with its transcript", async () => {
  await open("Voice Caller");
  await until("the player button", () => clickButton("Play voicemail"));
  await until("the transcript", () => bodyHas("Hi, it's the caller. Please ring back."));
  const audio = await app.execAsync(
    `const done = arguments[arguments.length - 1];
     const a = document.querySelector("audio");
     fetch(a.src).then((r) => r.text()).then((t) => done({ src: a.src, bytes: t }), (e) => done({ error: String(e) }));`,
  );
  assert.match(audio.src, /^blob:/);
  assert.equal(audio.bytes, '"ID3-fake-audio"');
});

test("a note saved in the contact panel appears first", async () => {
  await open("Long Thread");
  await clickButton("View contact");
  await until("the notes", () => bodyHas("An older note"));
  await app.exec(
    `const box = document.querySelector('textarea[placeholder="Add a note…"]');
     Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(box, "Call back on Friday");
     box.dispatchEvent(new Event("input", { bubbles: true }));`,
  );
  await clickButton("Save note");
  await until("the saved note", () => bodyHas("Call back on Friday"));
  const notes = await texts('aside[aria-label="Contact"] .bg-muted p.whitespace-pre-wrap');
  assert.deepEqual(notes, ["Call back on Friday", "An older note"]);
  assert.equal(await app.exec(`return document.querySelector('textarea[placeholder="Add a note…"]').value;`), "");
});
