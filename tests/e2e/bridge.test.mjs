// One app start: the page, the bridge's answers, the judge's refusals, the
// menu event and a deep link handed over by a second process (which the page
// never sees).
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { activateMenuItem, runSecond, sleep, startApp } from "./lib.mjs";

let app;
before(async () => {
  app = await startApp();
});
after(async () => {
  await app?.close();
});

test("the page loads from the app's own origin", async () => {
  assert.equal(await app.title(), "Kestrovane Zidad");
  assert.match(await app.url(), /^kestrovane:\/\/localhost\//);
  assert.equal(await app.exec("return !!document.getElementById('root');"), true);
  const size = await app.exec("return [window.innerWidth, window.innerHeight];");
  assert.deepEqual(size, [1180, 760]);
});

test("invoke resolves with results and rejects with error texts", async () => {
  const cases = [
    [["plugin:app|version"], { ok: "1.1.0" }],
    [["load_session_token", {}], { ok: null }],
    [["get_auth_state"], { ok: { signedIn: false } }],
    [["ai_set_settings", { provider: "ollama", model: "m1", memoryEnabled: true }], { ok: null }],
    [["ai_get_settings"], { ok: { provider: "ollama", model: "m1", memoryEnabled: true } }],
    [
      ["ai_set_settings", { provider: "gpt" }],
      { err: "invalid args `provider` for command `ai_set_settings`: unknown variant `gpt`, expected `lm-studio` or `ollama`" },
    ],
    [
      ["save_session_token", {}],
      { err: "invalid args `token` for command `save_session_token`: command save_session_token missing required key token" },
    ],
    [
      ["save_session_token", { token: 5 }],
      { err: "invalid args `token` for command `save_session_token`: invalid type: integer `5`, expected a string" },
    ],
    [["get_me "], { err: "Command get_me  not found" }],
    [["no_such_command", {}], { err: "Command no_such_command not found" }],
    [["plugin:window|set_title", { title: "x" }], { err: "Command plugin:window|set_title not allowed by ACL" }],
    [["plugin:shell|execute", {}], { err: "Command plugin:shell|execute not allowed by ACL" }],
    [["plugin:opener|open_path", { path: "/etc" }], { err: "Command plugin:opener|open_path not allowed by ACL" }],
    [["plugin:opener|open_url", { url: "file:///etc/passwd" }], { err: "Not allowed to open url file:///etc/passwd" }],
    [
      ["plugin:opener|open_url", { url: "https://example.com", with: "firefox" }],
      { err: "Not allowed to open url https://example.com with firefox" },
    ],
    [
      ["plugin:shell|open", { path: "https://-x" }],
      {
        err:
          "Scoped command argument at position 0 was found, but failed regex validation " +
          "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+",
      },
    ],
    // granted, but not provided by this build
    [["plugin:window|is_focused", {}], { err: "Command plugin:window|is_focused not found" }],
  ];
  for (const [call, expected] of cases) assert.deepEqual(await app.invoke(...call), expected, call[0]);
  assert.equal(await app.title(), "Kestrovane Zidad", "set_title changed nothing");
  // The runner points the updater at a closed loopback port.
  assert.match((await app.invoke("plugin:updater|check")).err, /^could not fetch the release manifest: .*127\.0\.0\.1 port 9/);
});

test("messages that are not the bridge's format get an error envelope", async () => {
  const replies = await app.execAsync(`
    const done = arguments[0];
    const ch = window.webkit.messageHandlers.kestrovane;
    // The envelope comes back as the text of the reply's error.
    const envelope = (text) => ch.postMessage(text).then(() => null, (e) => e.message);
    Promise.all([envelope(42), envelope("not json"), envelope('{"args":{}}')]).then(done);
  `);
  assert.deepEqual(replies.map((r) => JSON.parse(r).err.split(":")[0]), Array(3).fill("invalid IPC message"));
  // the page cannot replace the bridge
  assert.equal(await app.exec("window.__kestrovane = null; return typeof window.__kestrovane.invoke;"), "function");
});

test("a script in a frame inside the app page gets no command answered", async () => {
  // The frame reaches the message channel itself, but not the top document's bridge or its key.
  const got = await app.execAsync(`
    const done = arguments[0];
    const frame = document.createElement("iframe");
    frame.sandbox = "allow-scripts";
    frame.srcdoc = "<script>(" + (async () => {
      const ch = window.webkit.messageHandlers.kestrovane;
      const calls = [
        { cmd: "load_session_token", args: {} },
        { cmd: "load_session_token", args: {}, key: "0".repeat(64) },
        { cmd: "plugin:app|version" },
        { cmd: "plugin:opener|open_url", args: { url: "https://example.com" } },
      ];
      const answers = [];
      for (const c of calls)
        answers.push(JSON.parse(await ch.postMessage(JSON.stringify(c)).then(() => null, (e) => e.message)));
      parent.postMessage({ bridge: typeof window.__kestrovane, answers }, "*");
    }) + ")()<\/script>";
    window.addEventListener("message", (e) => { if (e.source === frame.contentWindow) { frame.remove(); done(e.data); } });
    document.body.appendChild(frame);
  `);
  assert.deepEqual(got, {
    bridge: "undefined",
    answers: [
      { err: "Command load_session_token not allowed by ACL" },
      { err: "Command load_session_token not allowed by ACL" },
      { err: "Command plugin:app|version not allowed by ACL" },
      { err: "Command plugin:opener|open_url not allowed by ACL" },
    ],
  });
  // The page itself is still answered.
  assert.deepEqual(await app.invoke("load_session_token", {}), { ok: null });
});

test("the menu item's event reaches a listener until it stops listening", async () => {
  await app.exec(`
    window.__got = [];
    window.__kestrovane.listen("check-for-updates", (p) => window.__got.push(p)).then((stop) => (window.__stop = stop));
  `);
  await waitFor(() => app.exec("return typeof window.__stop === 'function';"));
  for (let i = 0; i < 2; i++) assert.equal(activateMenuItem("check-for-updates").status, 0);
  await waitFor(async () => (await app.exec("return window.__got.length;")) === 2);
  assert.deepEqual(await app.exec("return window.__got;"), [null, null]);

  assert.equal(activateMenuItem("some-other-item").status, 0);
  await app.execAsync("const done = arguments[0]; window.__stop().then(() => done(true));");
  assert.equal(activateMenuItem("check-for-updates").status, 0);
  await sleep(300);
  assert.deepEqual(await app.exec("return window.__got;"), [null, null]);
});

test("a link given to a second process is not delivered to the page", async () => {
  await app.exec(`
    window.__links = [];
    window.__kestrovane.listen("deep-link://new-url", (p) => window.__links.push(p)).then(() => (window.__listening = true));
    window.__kestrovane.listen("check-for-updates", (p) => window.__links.push("menu")).then(() => (window.__menu = true));
  `);
  await waitFor(() => app.exec("return window.__listening === true && window.__menu === true;"));
  const link = "kestrovaneinbox://callback?sessionToken=a%2Bb+c&x=%E2%82%AC";
  const t0 = Date.now();
  const second = runSecond(app, [link]);
  assert.equal(second.status, 0, second.stderr);
  assert.ok(Date.now() - t0 < 5000, "the second process exits at once");
  assert.equal(runSecond(app, ["/tmp/not-a-link"]).status, 0);
  // An event sent after the link arrives after it: the page has heard of
  // the menu event, and never of the link.
  assert.equal(activateMenuItem("check-for-updates").status, 0);
  await waitFor(async () => (await app.exec("return window.__links.length;")) > 0);
  await sleep(200);
  assert.deepEqual(await app.exec("return window.__links;"), ["menu"]);
});

test("keyboard shortcuts do not zoom the page", async () => {
  for (const key of ["+", "=", "-"]) await app.keys("\uE009", key);
  await sleep(200);
  assert.deepEqual(await app.exec("return [window.innerWidth, window.innerHeight, window.devicePixelRatio];"), [1180, 760, 1]);
});

test("navigation away from the app's origin is cancelled and no second view opens", async () => {
  await app.exec("window.__marker = 1; location.href = 'http://127.0.0.1:9/elsewhere';");
  await sleep(500);
  assert.match(await app.url(), /^kestrovane:\/\/localhost\//);
  assert.equal(await app.exec("return window.__marker;"), 1);
  assert.equal(await app.exec("return window.open('kestrovane://localhost/index.html');"), null);
});

async function waitFor(check, ms = 5000) {
  const end = Date.now() + ms;
  while (!(await check())) {
    if (Date.now() > end) throw new Error("timed out waiting");
    await sleep(25);
  }
}
