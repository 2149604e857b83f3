// The full e-mail's frame in the real web view: as tall as its content (or
// the 120 px minimum) without a scroll bar of its own, text that selects and
// copies, links that open in the system's programs from a click or the
// keyboard while the frame never navigates, and no script of the mail runs;
// with it, the 8 px corners of the boxes around a thread's e-mail, voicemail
// and notes.
import { after, before, beforeEach, test } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { settleOpened, sleep, startApp, startSeededDemo } from "./lib.mjs";
import { clickButton, openConversation, waitForText, waitUntil } from "./inbox-page.mjs";

const SHORT =
  '<p id="words">Copy these words please</p>' +
  '<p><a id="web" href="https://example.com/offer?a=1" target="_blank">The offer</a> · ' +
  '<a id="mail" href="mailto:desk@example.com">Write to us</a> · <a id="rel" href="unsubscribe">Unsubscribe</a></p>' +
  '<script>document.body.setAttribute("data-ran", "yes"); parent.document.title = "owned";</script>';
const TALL = '<div id="tall" style="height:2000px;background:#eee">Tall</div>';
// Plain text whose height depends on the frame's width, with a long link.
const TEXT =
  '<p id="text">' +
  "Thanks for visiting Harbour Street Dental today. ".repeat(24) +
  "</p><p>Your records: https://portal.example.com/records/" +
  "a1b2c3d4e5".repeat(30) +
  "</p>";

const conv = (id, name, minutesAgo) => ({
  id,
  locationId: "loc-a",
  contactId: `c-${id}`,
  type: "TYPE_EMAIL",
  unreadCount: 0,
  lastMessageBody: `From ${name}`,
  lastMessageType: "TYPE_EMAIL",
  lastMessageDate: Date.now() - minutesAgo * 60_000,
  fullName: name,
  email: `${id}@example.com`,
});
const mail = (conversationId, emailMessageId) => ({
  method: "GET",
  path: `/conversations/${conversationId}/messages`,
  answer: {
    messages: {
      lastMessageId: `m-${conversationId}`,
      nextPage: false,
      messages: [
        {
          id: `m-${conversationId}`,
          conversationId,
          type: 3,
          body: "See the full e-mail",
          direction: "inbound",
          dateAdded: new Date().toISOString(),
          messageType: "TYPE_EMAIL",
          subject: "Hello",
          emailMessageId,
        },
      ],
    },
  },
});
const body = (id, html) => ({ method: "GET", path: `/conversations/messages/email/${id}`, answer: { id, body: html, contentType: "text/html" } });

const SEED = {
  account: {
    code: "123456",
    sessionToken: "e2e-frame-session",
    user: { name: "E2E User", email: "e2e@example.com" },
    locations: [{ locationId: "loc-a", locationName: "Alpha" }],
  },
  crm: [
    { method: "GET", path: "/conversations/search", answer: { conversations: [conv("short", "Short Mail", 1), conv("tall", "Tall Mail", 2), conv("text", "Text Mail", 3)] } },
    mail("short", "em-short"),
    mail("tall", "em-tall"),
    body("em-short", SHORT),
    body("em-tall", TALL),
    mail("text", "em-text"),
    body("em-text", TEXT),
    { method: "GET", path: "/contacts/c-text", answer: { contact: { id: "c-text", name: "Text Mail" } } },
    // For the other 8 px boxes: a voicemail and a contact's note.
    { method: "GET", path: "/contacts/c-short", answer: { contact: { id: "c-short", name: "Short Mail" } } },
    { method: "GET", path: "/contacts/c-short/notes", answer: { notes: [{ id: "n1", body: "A note", dateAdded: new Date().toISOString() }] } },
    { method: "GET", path: "/contacts/c-short/tasks", answer: { tasks: [] } },
    { method: "GET", path: "/contacts/c-short/appointments", answer: { appointments: [] } },
    { method: "GET", path: "/conversations/locations/loc-a/messages/vm-1/transcription", answer: [{ transcript: "Call me back." }] },
    { method: "GET", path: "/conversations/messages/vm-1/locations/loc-a/recording", answer: "ID3" },
  ],
};

// The short mail's thread also holds a voicemail, older than the mail.
SEED.crm[1].answer.messages.messages.push({
  id: "vm-1",
  conversationId: "short",
  type: 10,
  body: "Voicemail",
  direction: "inbound",
  dateAdded: new Date(Date.now() - 60_000).toISOString(),
  messageType: "TYPE_VOICEMAIL",
});

let demo;
let app;


before(async () => {
  demo = await startSeededDemo(SEED, "frame");
  app = await startApp(undefined, demo.env);
  const token = await app.invoke("verify_sign_in_code", { email: "e2e@example.com", code: "123456" });
  assert.deepEqual(await app.invoke("save_session_token", { token: token.ok }), { ok: null });
  await app.exec("location.reload();");
  await waitForText(app, "Select a conversation to read it");
});

after(async () => {
  await app?.close();
  demo?.stop();
});

beforeEach(() => rmSync(app.profile.opened, { force: true }));


// Opens the conversation's full e-mail and waits for its frame to load and be measured.
async function openMail(name, marker) {
  await openConversation(app, name);
  await waitUntil(app, `return /View full email|Hide full email/.test(document.body.innerText);`, [], "the e-mail's button");
  // Already open from an earlier test: open it afresh.
  if (await app.exec(`return document.body.innerText.includes("Hide full email");`)) await clickButton(app, "Hide full email");
  await clickButton(app, "View full email");
  await waitUntil(
    app,
    `const f = document.querySelector('iframe[title="Email content"]');
     return !!f?.contentDocument?.getElementById(arguments[0]) && f.contentDocument.readyState === "complete";`,
    [marker],
    "the frame's document",
  );
  await sleep(100);
  return frameBox();
}

// The frame's size against its document's, and the boxes around it.
const frameBox = () =>
  app.exec(
    `const f = document.querySelector('iframe[title="Email content"]');
     f.scrollIntoView({ block: "center" });
     const doc = f.contentDocument;
     const box = getComputedStyle(f.parentElement);
     return {
       width: f.clientWidth,
       height: f.getBoundingClientRect().height,
       viewport: f.clientHeight,
       scroll: doc.scrollingElement.scrollHeight,
       corners: box.borderTopLeftRadius,
       fill: box.backgroundColor,
       outer: getComputedStyle(f.parentElement.parentElement).borderTopLeftRadius,
     };`,
  );

// The middle of an element of the frame, in the window's viewport.
const pointAt = (id) =>
  app.exec(
    `const f = document.querySelector('iframe[title="Email content"]');
     const fr = f.getBoundingClientRect();
     const r = f.contentDocument.getElementById(arguments[0]).getBoundingClientRect();
     return { x: Math.round(fr.left + r.left + r.width / 2), y: Math.round(fr.top + r.top + r.height / 2), left: Math.round(fr.left + r.left) };`,
    [id],
  );
const pointer = (actions) => app.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }]);
const clickAt = ({ x, y }) =>
  pointer([{ type: "pointerMove", x, y, origin: "viewport" }, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }]);

const frameState = () =>
  app.exec(
    `const doc = document.querySelector('iframe[title="Email content"]').contentDocument;
     return { url: doc.URL, words: doc.getElementById("words")?.textContent ?? null, ran: doc.body.getAttribute("data-ran") };`,
  );

const settle = (count) => settleOpened(app.profile, count);

test("the frame is 120 px for a short mail and its content + 16 px for a tall one, light and dark", async () => {
  for (const dark of [false, true]) {
    await app.exec(`document.documentElement.classList.toggle("dark", arguments[0]);`, [dark]);
    const short = await openMail("Short Mail", "words");
    assert.equal(short.height, 120, `short mail (dark: ${dark})`);
    assert.ok(short.scroll <= short.viewport, "no scroll bar inside");
    assert.equal(short.corners, "8px");
    assert.equal(short.outer, "8px", "the full e-mail's box");
    assert.equal(short.fill, "rgb(255, 255, 255)");

    const tall = await openMail("Tall Mail", "tall");
    assert.equal(tall.height, 2016, `tall mail (dark: ${dark})`);
    assert.equal(tall.scroll, tall.viewport, "no scroll bar inside");
  }
  await app.exec(`document.documentElement.classList.remove("dark");`);
});

test("the voicemail box and the contact's notes have 8 px corners too", async () => {
  await openConversation(app, "Short Mail");
  await clickButton(app, "Play voicemail");
  await waitForText(app, "Call me back.");
  await clickButton(app, "View contact");
  await waitForText(app, "A note");
  const corners = await app.exec(
    `const box = (text) => [...document.querySelectorAll("p")].find((p) => p.textContent === text).parentElement;
     return [box("Call me back."), box("A note")].map((b) => getComputedStyle(b).borderTopLeftRadius);`,
  );
  assert.deepEqual(corners, ["8px", "8px"]);
  await clickButton(app, "Close");
});

test("a link opens through the opener from a click or the keyboard, and the frame never navigates", async () => {
  await openMail("Short Mail", "words");
  // A real click on a link the mail meant for a new window.
  await clickAt(await pointAt("web"));
  assert.deepEqual(await settle(1), ["https://example.com/offer?a=1"]);

  // The keyboard: a focused link and Enter.
  rmSync(app.profile.opened, { force: true });
  await app.exec(`document.querySelector('iframe[title="Email content"]').contentDocument.getElementById("mail").focus();`);
  await app.keys("\uE007");
  assert.deepEqual(await settle(1), ["mailto:desk@example.com"]);

  // A relative link would point into the app: it is text, and nothing happens.
  rmSync(app.profile.opened, { force: true });
  await clickAt(await pointAt("rel"));
  assert.deepEqual(await settle(0), []);

  assert.deepEqual(await frameState(), { url: "about:srcdoc", words: "Copy these words please", ran: null });
  assert.equal(await app.title(), "Kestrovane Zidad", "the mail's script did not run");
  assert.match(await app.url(), /^kestrovane:\/\/localhost\//, "the page stayed");
});

test("text in the frame selects with the pointer and copies into the composer", async () => {
  await openMail("Short Mail", "words");
  const words = await pointAt("words");
  // Drag from the start of the paragraph across it.
  await pointer([
    { type: "pointerMove", x: words.left, y: words.y, origin: "viewport" },
    { type: "pointerDown", button: 0 },
    { type: "pointerMove", x: words.x * 2 - words.left + 20, y: words.y, origin: "viewport", duration: 150 },
    { type: "pointerUp", button: 0 },
  ]);
  const selected = await app.exec(
    `return document.querySelector('iframe[title="Email content"]').contentDocument.getSelection().toString();`,
  );
  assert.match(selected, /^Copy these words please/);
  await app.keys("\uE009", "c");
  await app.click(await app.find('textarea[aria-label="Message"]'));
  await app.keys("\uE009", "v");
  await waitUntil(
    app,
    `return document.querySelector('textarea[aria-label="Message"]').value.includes("Copy these words please");`,
    [],
    "the pasted text",
  );
  assert.deepEqual(await settle(0), [], "selecting opened nothing");
});

test("a text mail stays as tall as its content when a side panel narrows the thread, light and dark", async () => {
  for (const dark of [false, true]) {
    await app.exec(`document.documentElement.classList.toggle("dark", arguments[0]);`, [dark]);
    const wide = await openMail("Text Mail", "text");
    assert.equal(wide.scroll, wide.viewport, `no scroll bar inside (dark: ${dark})`);
    await clickButton(app, "View contact");
    await waitUntil(
      app,
      `return document.querySelector('iframe[title="Email content"]').clientWidth < arguments[0];`,
      [wide.width],
      "the narrower frame",
    );
    // The frame follows its content's new height, and then stays there.
    await waitUntil(
      app,
      `const f = document.querySelector('iframe[title="Email content"]');
       return f.clientHeight === f.contentDocument.scrollingElement.scrollHeight && f.clientHeight > arguments[0];`,
      [wide.height],
      "the frame to take its reflowed content's height",
      5000,
    );
    await sleep(300);
    const narrow = await frameBox();
    assert.ok(narrow.height > wide.height, `the text reflowed taller: ${JSON.stringify({ wide, narrow })}`);
    assert.equal(narrow.scroll, narrow.viewport, `no scroll bar inside: ${JSON.stringify(narrow)}`);
    await clickButton(app, "Close");
  }
  await app.exec(`document.documentElement.classList.remove("dark");`);
});
