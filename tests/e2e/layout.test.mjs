// The inbox's layout under everyday content, measured in the real web view:
// a 300-character link in the list, the thread, a note and a summary; the
// composer beside an open side panel; the native controls in dark mode. Each
// rule is checked light and dark, at the window's default size and at its
// minimum, and the composer also at 1280x775.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { sleep, startApp, startSeededDemo } from "./lib.mjs";
import { ollamaServer } from "./inbox-peers.mjs";
import {
  clickButton,
  openConversation,
  resizePage as resizeTo,
  showTheme as showLook,
  typeInto,
  waitForText,
  waitUntil,
} from "./inbox-page.mjs";
import { contrast, decodePng, luminance, textContrast } from "./pixels.mjs";

const NOW = Date.now();
const ago = (minutes) => NOW - minutes * 60_000;
const iso = (minutes) => new Date(ago(minutes)).toISOString();

// 300 characters without a break opportunity, as shared-file links are.
const LONG_LINK = `https://files.example.com/share/${"a1b2c3d4e5f6".repeat(23)}`.slice(0, 300);
const SENTENCE =
  "Could you confirm the appointment for Tuesday afternoon? I would like to bring my daughter along as well, if that works for the practice.";
const SUMMARY = `The patient shared ${LONG_LINK} and asked to move the appointment to Tuesday.`;

const conv = (id, name, minutes, body, extra = {}) => ({
  id,
  locationId: "loc-a",
  contactId: `c-${id}`,
  type: "TYPE_PHONE",
  unreadCount: 0,
  lastMessageBody: body,
  lastMessageType: "TYPE_SMS",
  lastMessageDate: ago(minutes),
  starred: false,
  fullName: name,
  phone: "+15550100123",
  email: `${id}@example.com`,
  ...extra,
});
const msg = (id, conversationId, minutes, body, direction, extra = {}) => ({
  id,
  conversationId,
  type: 2,
  body,
  direction,
  dateAdded: iso(minutes),
  messageType: "TYPE_SMS",
  ...extra,
});
const route = (method, path, answer, more = {}) => ({ method, path, answer, ...more });
const page = (messages) => ({ messages: { lastMessageId: null, nextPage: false, messages } });

const SEED = {
  account: {
    code: "123456",
    sessionToken: "e2e-layout-session",
    user: { name: "Casey Writer", email: "casey@example.com" },
    locations: [
      { locationId: "loc-a", locationName: "Harbour Street Dental" },
      { locationId: "loc-b", locationName: "Northside Fitness" },
    ],
  },
  crm: [
    route(
      "GET",
      "/conversations/search",
      {
        conversations: [
          conv("conv-link", "Lena Linkwood", 3, `Here is the file: ${LONG_LINK}`, { unreadCount: 2 }),
          conv("conv-voice", "Victor Voss", 20, "Voicemail left", { lastMessageType: "TYPE_VOICEMAIL" }),
          conv("conv-c", "Chidi Okafor", 60, "See you next week!"),
          conv("conv-d", "Dana Kim", 300, SENTENCE),
        ],
      },
      { query: { locationId: "loc-a" } },
    ),
    route("GET", "/conversations/search", { conversations: [] }, { query: { locationId: "loc-b" } }),
    // Newest first, as the CRM sends them.
    route(
      "GET",
      "/conversations/conv-link/messages",
      page([
        msg("m4", "conv-link", 3, `Mirror, in case: ${LONG_LINK}`, "outbound"),
        msg("m3", "conv-link", 4, `Here is the file: ${LONG_LINK}`, "inbound"),
        msg("m2", "conv-link", 10, "Sure, Tuesday at 3 pm works for both of you.", "outbound"),
        msg("m1", "conv-link", 12, SENTENCE, "inbound"),
      ]),
    ),
    route(
      "GET",
      "/conversations/conv-voice/messages",
      page([msg("vm-1", "conv-voice", 20, "Voicemail left", "inbound", { messageType: "TYPE_VOICEMAIL", type: 10 })]),
    ),
    route("GET", "/conversations/locations/loc-a/messages/vm-1/transcription", [{ sentenceIndex: 0, transcript: "Please ring back." }]),
    route("GET", "/conversations/messages/vm-1/locations/loc-a/recording", "ID3-fake-audio"),
    route("GET", "/phone-system/numbers/location/loc-a", {
      numbers: [
        { sid: "PN1", phoneNumber: "+15550100000", friendlyName: "Front desk" },
        { sid: "PN2", phoneNumber: "+15550100001", friendlyName: "Billing line" },
      ],
    }),
    route("GET", "/contacts/c-conv-link", {
      contact: {
        id: "c-conv-link",
        name: "Lena Linkwood",
        email: `${"lena.linkwood".repeat(12)}@example.com`,
        tags: [`referred-by-${"harbour-street-dental".repeat(8)}`, "vip"],
      },
    }),
    route("GET", "/contacts/c-conv-link/notes", { notes: [{ id: "n1", body: `Sent the form: ${LONG_LINK}`, dateAdded: iso(30) }] }),
    route("GET", "/contacts/c-conv-link/tasks", { tasks: [] }),
    route("GET", "/contacts/c-conv-link/appointments", { appointments: [] }),
    route("POST", "/contacts/search", {
      contacts: [{ id: "c-long", name: `Lorenzo ${"x".repeat(120)}`, email: `${"lorenzo".repeat(30)}@example.com` }],
    }),
  ],
};

let demo;
let ollama;
let app;
let defaultSize;


before(async () => {
  demo = await startSeededDemo(SEED, "layout");
  ollama = await ollamaServer({ models: ["llama3.2"], reply: SUMMARY });
  app = await startApp(undefined, { ...demo.env, KZ_AI_OLLAMA_URL: ollama.url, KZ_AI_LMSTUDIO_URL: "http://127.0.0.1:9/v1" });
  const token = await app.invoke("verify_sign_in_code", { email: "casey@example.com", code: "123456" });
  assert.deepEqual(await app.invoke("save_session_token", { token: token.ok }), { ok: null });
  assert.deepEqual(await app.invoke("ai_set_settings", { provider: "ollama", model: "llama3.2", memoryEnabled: true }), { ok: null });
  const [width, height] = await pageSize();
  defaultSize = { name: "default", width, height };
});

after(async () => {
  await app?.close();
  await ollama?.close();
  demo?.stop();
});

const MINIMUM = { name: "minimum", width: 860, height: 480 };
const WIDE = { name: "wide", width: 1280, height: 775 };

const pageSize = () => app.exec("return [innerWidth, innerHeight];");
const resizePage = (size) => resizeTo(app, size);
const showTheme = (theme) => showLook(app, theme);

/** Every appearance at every size, light first; the page starts again for each appearance. */
async function eachLook(sizes, check) {
  for (const theme of ["light", "dark"]) {
    await showTheme(theme);
    for (const size of sizes()) {
      await resizePage(size);
      await check(`${theme}, ${size.name} ${size.width}x${size.height}`);
    }
  }
}

async function openSidePanel(title, readyText) {
  await clickButton(app, title);
  await waitForText(app, readyText);
}

const closeSidePanel = (name) =>
  app.exec(`document.querySelector('aside[aria-label="' + arguments[0] + '"] button[aria-label="Close"]').click();`, [name]);

// Runs in the page: for every scroll area on screen, how far its content or
// anything in it reaches past the area's right edge, and whether the long link
// is in it.
const SCROLL_AREAS = `
  return [...document.querySelectorAll('[data-slot="scroll-area-viewport"]')]
    .filter((v) => v.offsetParent !== null)
    .map((v) => {
      const box = v.getBoundingClientRect();
      const content = v.firstElementChild;
      let widest = content.getBoundingClientRect().right;
      for (const el of content.querySelectorAll("*")) widest = Math.max(widest, el.getBoundingClientRect().right);
      return {
        area: v.closest("aside")?.getAttribute("aria-label") ?? v.closest('[role="dialog"]')?.getAttribute("role") ??
          (v.querySelector('[role="log"]') ? "thread" : "conversation list"),
        width: v.clientWidth,
        contentWidth: Math.round(content.scrollWidth),
        beyond: Math.round(widest - box.right),
        // The area's own box (a panel, a dialog) stays inside the window too.
        pastWindow: Math.round(
          Math.max(widest, (v.closest("aside,[role=dialog]") ?? v).getBoundingClientRect().right) - window.innerWidth,
        ),
        hasLink: v.textContent.includes(arguments[0]),
      };
    });
`;

async function assertScrollAreasFit(look, expected) {
  const areas = await app.exec(SCROLL_AREAS, [LONG_LINK.slice(-40)]);
  assert.deepEqual(areas.map((a) => a.area).sort(), [...expected].sort(), `${look}: the scroll areas on screen`);
  for (const a of areas) {
    const where = `${look}, ${a.area}: ${JSON.stringify(a)}`;
    if (a.area !== "dialog") assert.ok(a.hasLink, `${where}: the long link is on screen`);
    assert.ok(a.contentWidth <= a.width, `${where}: the content is no wider than the area`);
    assert.ok(a.beyond <= 0.5, `${where}: nothing reaches past the area's edge`);
    assert.ok(a.pastWindow <= 0.5, `${where}: nothing reaches past the window`);
  }
}

test("no scroll area grows past its width with a 300-character link on screen", async () => {
  await eachLook(
    () => [defaultSize, MINIMUM],
    async (look) => {
      await openConversation(app, "Lena Linkwood");
      await waitForText(app, "Mirror, in case:");
      await assertScrollAreasFit(look, ["conversation list", "thread"]);

      // Every row keeps its time in view; the preview is cut after its second line.
      const rows = await app.exec(`
        return [...document.querySelectorAll('ul[aria-label="Conversations"] > li > button')].map((row) => {
          const box = row.getBoundingClientRect();
          const line = row.firstElementChild.getBoundingClientRect();
          const time = row.firstElementChild.lastElementChild.getBoundingClientRect();
          const preview = row.querySelector("p");
          const lineHeight = parseFloat(getComputedStyle(preview).lineHeight);
          return {
            name: row.querySelector(".font-semibold").textContent,
            timeInside: time.width > 0 && time.left >= box.left && time.right <= box.right + 0.5 && line.right <= box.right + 0.5,
            lines: Math.round(preview.getBoundingClientRect().height / lineHeight),
            cut: preview.scrollHeight > preview.clientHeight + 1,
          };
        });`);
      assert.equal(rows.length, 4, look);
      for (const r of rows) assert.ok(r.timeInside, `${look}: the time of ${r.name} is inside its row`);
      const link = rows.find((r) => r.name === "Lena Linkwood");
      assert.deepEqual({ lines: link.lines, cut: link.cut }, { lines: 2, cut: true }, `${look}: the link's preview`);

      await openSidePanel("View contact", "Sent the form:");
      await assertScrollAreasFit(look, ["conversation list", "thread", "Contact"]);
      await closeSidePanel("Contact");
      await openSidePanel("AI Assistant", "The patient shared");
      await assertScrollAreasFit(look, ["conversation list", "thread", "AI Assistant"]);
      await closeSidePanel("AI Assistant");

      await clickButton(app, "New Message");
      await typeInto(app, "Search contacts", "Lor");
      await waitForText(app, "lorenzolorenzo");
      await waitUntil(app, "return document.getAnimations().every((a) => a.playState !== 'running');", [], "the dialog to settle");
      await assertScrollAreasFit(look, ["conversation list", "thread", "dialog"]);
      await app.keys("\uE00C");
      await waitUntil(app, "return !document.querySelector('[role=dialog]');", [], "the dialog to close");
    },
  );
});

// Runs in the page: each bubble of the thread against its row and the thread;
// the lines of its text against the words in them.
const BUBBLES = `
  const log = document.querySelector('[role="log"]').getBoundingClientRect();
  return [...document.querySelectorAll('[role="log"] > div')].map((row) => {
    const bubble = row.querySelector(":scope > div:first-of-type");
    const text = bubble.querySelector("p");
    const box = bubble.getBoundingClientRect();
    return {
      text: text.textContent.slice(0, 30),
      share: box.width / row.getBoundingClientRect().width,
      inside: box.left >= log.left && box.right <= log.right + 0.5,
      clipped: text.scrollWidth > text.clientWidth + 1,
      lines: Math.round(text.getBoundingClientRect().height / parseFloat(getComputedStyle(text).lineHeight)),
      words: text.textContent.split(/\\s+/).length,
    };
  });
`;

test("bubbles stay within 75 % of the thread, long words wrap, and a sentence is not one word per line", async () => {
  await eachLook(
    () => [defaultSize, MINIMUM],
    async (look) => {
      await openConversation(app, "Lena Linkwood");
      await waitForText(app, "Mirror, in case:");
      for (const panel of [null, ["View contact", "Sent the form:", "Contact"], ["AI Assistant", "The patient shared", "AI Assistant"]]) {
        if (panel) await openSidePanel(panel[0], panel[1]);
        const where = `${look}, ${panel ? panel[2] : "no"} side panel`;
        const bubbles = await app.exec(BUBBLES);
        assert.equal(bubbles.length, 4, where);
        for (const b of bubbles) {
          const of = `${where}, "${b.text}": ${JSON.stringify(b)}`;
          assert.ok(b.share <= 0.75 + 0.005, `${of}: at most 75 % of the thread`);
          assert.ok(b.inside, `${of}: inside the thread`);
          assert.equal(b.clipped, false, `${of}: no text cut off at the side`);
        }
        // The links fill their bubbles and wrap inside them.
        for (const b of bubbles.filter((b) => /file:|Mirror/.test(b.text))) assert.ok(b.share > 0.7 && b.lines > 2, `${where}: ${JSON.stringify(b)}`);
        const sentence = bubbles.find((b) => b.text.startsWith("Could you"));
        assert.ok(sentence.lines * 2 <= sentence.words, `${where}: ${sentence.lines} lines for ${sentence.words} words`);
        if (panel) await closeSidePanel(panel[2]);
      }
    },
  );
});

// Runs in the page: where the composer's parts lie against the side panel.
const COMPOSER = `
  const rect = (el) => el.getBoundingClientRect();
  const panel = rect(document.querySelector("aside"));
  const area = document.querySelector('textarea[aria-label="Message"]');
  const composer = area.parentElement;
  const send = [...composer.querySelectorAll("button")].find((b) => b.textContent.trim() === "Send");
  const footer = send.parentElement;
  const parts = [...footer.querySelectorAll(":scope > div > *:not(input), :scope > button")].map((el) => ({
    name: el.textContent.trim() || el.getAttribute("aria-label"),
    box: rect(el).toJSON(),
    lines: Math.round(rect(el).height / parseFloat(getComputedStyle(el).lineHeight)),
  }));
  const s = rect(send);
  const hit = document.elementFromPoint(s.x + s.width / 2, s.y + s.height / 2);
  return {
    typed: area.value.length,
    panelLeft: panel.left,
    panelWidth: panel.width,
    viewWidth: rect(document.querySelector("aside").parentElement).width,
    composer: rect(composer).toJSON(),
    areaRight: rect(area).right,
    sendRight: s.right,
    sendOnTop: send.contains(hit),
    parts,
  };
`;

const overlap = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;

test("the composer stays left of an open side panel; its footer wraps without overlaps", async () => {
  await eachLook(
    () => [defaultSize, WIDE, MINIMUM],
    async (look) => {
      await openConversation(app, "Lena Linkwood");
      await waitForText(app, "Mirror, in case:");
      await typeInto(app, "Message", "Tuesday works.");
      for (const [title, ready, name] of [["AI Assistant", "The patient shared", "AI Assistant"], ["View contact", "Sent the form:", "Contact"]]) {
        await openSidePanel(title, ready);
        const c = await app.exec(COMPOSER);
        const where = `${look}, ${name} panel: ${JSON.stringify(c)}`;
        assert.ok(c.areaRight <= c.panelLeft + 0.5, `${where}: the text area ends left of the panel`);
        assert.ok(c.sendRight <= c.panelLeft + 0.5, `${where}: Send ends left of the panel`);
        assert.ok(c.sendOnTop, `${where}: nothing lies over Send`);
        // The panel keeps 320 px while the thread keeps 240 px, then narrows,
        // down to 192 px or half of a tiny view.
        const expected = Math.max(Math.min(192, c.viewWidth / 2), Math.min(c.viewWidth - 240, 320));
        assert.ok(Math.abs(c.panelWidth - expected) <= 1, `${where}: the panel is ${expected} px wide`);
        if (look.startsWith("light, default") || look.startsWith("dark, default")) assert.equal(c.panelWidth, 320, where);
        assert.ok(c.viewWidth - c.panelWidth >= Math.min(240, c.viewWidth / 2) - 1, `${where}: the thread keeps its width`);
        const names = c.parts.map((p) => p.name);
        // Each look types one more "Tuesday works.": well within one segment.
        assert.deepEqual(names, ["Attach files", "Generate draft", `Chars: ${c.typed} · Segs: 1`, "Send"], where);
        for (const p of c.parts) {
          assert.ok(p.box.left >= c.composer.left && p.box.right <= c.composer.right + 0.5, `${where}: ${p.name} inside the composer`);
        }
        assert.equal(c.parts[2].lines, 1, `${where}: the counter keeps to one line`);
        for (let i = 0; i < c.parts.length; i++) {
          for (let j = i + 1; j < c.parts.length; j++) {
            assert.ok(!overlap(c.parts[i].box, c.parts[j].box), `${where}: ${c.parts[i].name} and ${c.parts[j].name} overlap`);
          }
        }
        await closeSidePanel(name);
      }
    },
  );
});

/** The page's pixels under an element, and the element's box. */
async function shotOf(selector) {
  await app.exec(`document.querySelector(arguments[0]).scrollIntoView({ block: "center" });`, [selector]);
  await sleep(300);
  const box = await app.exec(`return document.querySelector(arguments[0]).getBoundingClientRect().toJSON();`, [selector]);
  return { image: decodePng(await app.screenshot()), box };
}

// Inside the border, left of the drop-down arrow: the text on its fill.
const fieldText = ({ image, box }) =>
  textContrast(image, {
    x: Math.ceil(box.x) + 4,
    y: Math.ceil(box.y) + 4,
    width: Math.floor(box.width * 0.5),
    height: Math.floor(box.height) - 8,
  });

test("text stays readable in the native controls, light and dark", async () => {
  for (const theme of ["light", "dark"]) {
    await showTheme(theme);
    await resizePage(defaultSize);

    // The page's own colours: foreground text on the background.
    const title = await shotOf("h1");
    const page = textContrast(title.image, {
      x: Math.ceil(title.box.x),
      y: Math.ceil(title.box.y),
      width: Math.floor(title.box.width),
      height: Math.floor(title.box.height),
    });
    const [fg, bg] = theme === "dark" ? [[250, 250, 250], [7, 34, 61]] : [[7, 34, 61], [255, 255, 255]];
    assert.deepEqual(page.fill, bg, `${theme}: the page's background`);
    assert.ok(contrast(page.text, fg) < 1.05, `${theme}: the title's text ${page.text} is drawn in ${fg}`);

    await openConversation(app, "Lena Linkwood");
    await waitUntil(app, "return !!document.querySelector('select[aria-label=\"From number\"]');", [], "the From number list");
    const from = fieldText(await shotOf('select[aria-label="From number"]'));
    assert.ok(from.ratio >= 3, `${theme}: From number ${JSON.stringify(from)}`);

    await openConversation(app, "Victor Voss");
    await clickButton(app, "Play voicemail");
    await waitForText(app, "Please ring back.");
    await waitUntil(app, "return !!document.querySelector('audio');");
    const audio = await shotOf("audio");
    const player = textContrast(audio.image, {
      x: Math.ceil(audio.box.x) + 2,
      y: Math.ceil(audio.box.y) + 2,
      width: Math.floor(audio.box.width) - 4,
      height: Math.floor(audio.box.height) - 4,
    });
    assert.ok(player.ratio >= 3, `${theme}: the voicemail player's controls ${JSON.stringify(player)}`);
    if (theme === "dark") assert.ok(luminance(player.fill) < 0.1, `${theme}: the voicemail player is dark ${JSON.stringify(player)}`);

    await clickButton(app, "Settings");
    await waitUntil(
      app,
      `const tab = [...document.querySelectorAll('[role="dialog"] [role="tab"]')].find((t) => t.textContent.includes("AI Assistant"));
       if (!tab) return false;
       tab.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
       tab.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
       tab.click();
       return true;`,
    );
    await waitUntil(app, "return document.querySelector('select[aria-label=\"Model\"]')?.value === 'llama3.2';");
    const model = fieldText(await shotOf('select[aria-label="Model"]'));
    assert.ok(model.ratio >= 3, `${theme}: Model ${JSON.stringify(model)}`);
    await app.keys("\uE00C");
    await waitUntil(app, "return !document.querySelector('[role=dialog]');", [], "Settings to close");
  }
});
