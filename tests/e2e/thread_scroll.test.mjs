// The thread keeps its newest message in view while its width or height
// changes under a reader who was at the bottom (a side panel opening or
// closing, the window shrinking); a reader who scrolled up is not moved.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { startApp, startSeededDemo } from "./lib.mjs";
import { ollamaServer } from "./inbox-peers.mjs";
import { clickButton, openConversation, reloadPage, resizePage, waitForText, waitUntil } from "./inbox-page.mjs";

const NOW = Date.now();
const LINES = [
  "Could you confirm the appointment for Tuesday afternoon? I would like to bring my daughter along as well.",
  "Of course. Tuesday at 3 pm is booked for both of you; please arrive ten minutes early for the forms.",
  "Thanks! Is there parking near the practice, or should we take the bus from the station?",
  "There is a car park behind the building, free for patients for the first two hours.",
];
// A day's exchange, newest first as the CRM sends it; the newest one is short.
const NEWEST = "See you on Tuesday then.";
const messages = Array.from({ length: 30 }, (_, i) => ({
  id: `m${30 - i}`,
  conversationId: "conv-long",
  type: 2,
  body: i === 0 ? NEWEST : `${30 - i}. ${LINES[i % LINES.length]}`,
  direction: i % 2 === 0 ? "inbound" : "outbound",
  dateAdded: new Date(NOW - i * 5 * 60_000).toISOString(),
  messageType: "TYPE_SMS",
}));

const SEED = {
  account: {
    code: "123456",
    sessionToken: "e2e-scroll-session",
    user: { name: "Casey Writer", email: "casey@example.com" },
    locations: [{ locationId: "loc-a", locationName: "Harbour Street Dental" }],
  },
  crm: [
    {
      method: "GET",
      path: "/conversations/search",
      answer: {
        conversations: [
          {
            id: "conv-long",
            locationId: "loc-a",
            contactId: "c-long",
            type: "TYPE_PHONE",
            unreadCount: 0,
            lastMessageBody: NEWEST,
            lastMessageType: "TYPE_SMS",
            lastMessageDate: NOW,
            starred: false,
            fullName: "Dana Kim",
            phone: "+15550100123",
          },
        ],
      },
    },
    {
      method: "GET",
      path: "/conversations/conv-long/messages",
      answer: { messages: { lastMessageId: null, nextPage: false, messages } },
    },
    { method: "GET", path: "/phone-system/numbers/location/loc-a", answer: { numbers: [] } },
  ],
};

let demo;
let ollama;
let app;

before(async () => {
  demo = await startSeededDemo(SEED, "scroll");
  ollama = await ollamaServer({ models: ["llama3.2"], reply: "Dana confirmed Tuesday at 3 pm." });
  app = await startApp(undefined, { ...demo.env, KZ_AI_OLLAMA_URL: ollama.url, KZ_AI_LMSTUDIO_URL: "http://127.0.0.1:9/v1" });
  const token = await app.invoke("verify_sign_in_code", { email: "casey@example.com", code: "123456" });
  assert.deepEqual(await app.invoke("save_session_token", { token: token.ok }), { ok: null });
  assert.deepEqual(await app.invoke("ai_set_settings", { provider: "ollama", model: "llama3.2", memoryEnabled: false }), { ok: null });
  await reloadPage(app);
});

after(async () => {
  await app?.close();
  await ollama?.close();
  demo?.stop();
});

// Runs in the page: where the thread's view stands, and which messages it shows.
const VIEW = `
  const log = document.querySelector('[role="log"]');
  const viewport = log.closest('[data-slot="scroll-area-viewport"]');
  const box = viewport.getBoundingClientRect();
  const rows = [...log.children];
  const first = rows[0].getBoundingClientRect();
  const last = rows[rows.length - 1].getBoundingClientRect();
  return {
    scrollTop: Math.round(viewport.scrollTop),
    fromBottom: Math.round(viewport.scrollHeight - viewport.clientHeight - viewport.scrollTop),
    height: Math.round(viewport.clientHeight),
    // The oldest message begins in view; the newest (a short one) is wholly in view.
    firstSeen: first.top >= box.top - 1 && first.top < box.bottom,
    lastSeen: last.top >= box.top - 1 && last.bottom <= box.bottom + 1,
  };
`;

// The thread has re-wrapped by the next frames; a moment more for anything late.
const settle = () =>
  app.execAsync(
    "const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 250)));",
  );

async function view(step) {
  await settle();
  const v = await app.exec(VIEW);
  return { ...v, step };
}

const openPanel = async () => {
  await clickButton(app, "AI Assistant");
  await waitForText(app, "Dana confirmed Tuesday");
};
const closePanel = () => app.exec(`document.querySelector('aside[aria-label="AI Assistant"] button[aria-label="Close"]').click();`);

test("the newest message stays in view as the thread changes size, and a reader who scrolled up stays put", async () => {
  await resizePage(app, { width: 1180, height: 760 });
  await openConversation(app, "Dana Kim");
  await waitForText(app, NEWEST);
  await waitUntil(app, `const v = (() => {${VIEW}})(); return v.lastSeen && v.fromBottom <= 2;`, [], "the thread to open at its end");

  const steps = [];
  await openPanel();
  steps.push(await view("AI panel opened"));
  await closePanel();
  steps.push(await view("AI panel closed"));
  await resizePage(app, { width: 860, height: 480 });
  steps.push(await view("window at 860x480"));
  for (const s of steps) {
    assert.ok(s.lastSeen && s.fromBottom <= 2, `${s.step}: the newest message is in view ${JSON.stringify(s)}`);
  }

  // Scrolled up to the first message: neither a panel nor the window moves the view.
  await app.exec(`document.querySelector('[role="log"]').closest('[data-slot="scroll-area-viewport"]').scrollTop = 0;`);
  const start = await view("scrolled to the top");
  assert.ok(start.firstSeen && !start.lastSeen, JSON.stringify(start));
  await openPanel();
  const opened = await view("AI panel opened while scrolled up");
  await closePanel();
  await resizePage(app, { width: 1180, height: 760 });
  const grown = await view("window grown while scrolled up");
  for (const s of [opened, grown]) {
    assert.deepEqual({ scrollTop: s.scrollTop, firstSeen: s.firstSeen }, { scrollTop: 0, firstSeen: true }, `${s.step}: ${JSON.stringify(s)}`);
  }
});
