// Links open in the system's default handler (here a recorder installed in
// the test profile), through open_url, shell open and the two click scripts.
import { after, before, beforeEach, test } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { settleOpened, startApp } from "./lib.mjs";

let app;
before(async () => {
  app = await startApp();
});
after(async () => {
  await app?.close();
});
beforeEach(() => rmSync(app.profile.opened, { force: true }));


const settle = (count) => settleOpened(app.profile, count);

test("open_url and shell open hand admitted addresses to the default handler", async () => {
  assert.deepEqual(await app.invoke("plugin:opener|open_url", { url: "https://example.com/a?b=1" }), { ok: null });
  assert.deepEqual(await app.invoke("plugin:shell|open", { path: "mailto:someone@example.com" }), { ok: null });
  assert.deepEqual(await app.invoke("plugin:opener|open_url", { url: "HTTPS://example.com" }), {
    err: "Not allowed to open url HTTPS://example.com",
  });
  assert.deepEqual(await settle(2), ["https://example.com/a?b=1", "mailto:someone@example.com"]);
});

// Clicks are dispatched from the page with the modifier keys set.
// "nested" builds a link inside a link through the DOM (the HTML parser would not).
const click = (html, init) =>
  app.exec(
    `let host;
     if (arguments[0] === "nested") {
       host = document.createElement("a");
       host.href = "https://example.com/outer";
       host.target = "_blank";
       const inner = host.appendChild(document.createElement("a"));
       inner.href = "https://example.com/inner";
       inner.target = "_blank";
       inner.appendChild(document.createElement("span")).textContent = "x";
       document.body.appendChild(host);
     } else {
       document.body.insertAdjacentHTML("beforeend", arguments[0]);
       host = document.body.lastElementChild;
     }
     const el = host.querySelector("span") ?? host;
     el.dispatchEvent(new MouseEvent("click", Object.assign({ bubbles: true, cancelable: true, button: 0 }, arguments[1])));`,
    [html, init],
  );

test("link clicks go to the default handler exactly once, by the right route", async () => {
  const cases = [
    // a plain click on a target=_blank link: the shell route only
    ['<a href="https://example.com/one" target="_blank">one</a>', {}, ["https://example.com/one"]],
    // Ctrl or Shift on a link without a target: the opener route
    ['<a href="https://example.com/two">two</a>', { ctrlKey: true }, ["https://example.com/two"]],
    ['<a href="tel:0123">tel</a>', { shiftKey: true }, ["tel:0123"]],
    // Alt stops only the opener: a target=_blank link still opens by the shell route
    ['<a href="https://example.com/three" target="_blank">three</a>', { altKey: true }, ["https://example.com/three"]],
    // the inner of two nested links is the one judged
    ["nested", {}, ["https://example.com/inner"]],
    // nothing for other schemes, modifiers that stop the opener, or the middle button
    ['<a href="file:///etc/passwd" target="_blank">file</a>', {}, []],
    ['<a href="https://example.com/four">four</a>', { ctrlKey: true, metaKey: true }, []],
    ['<a href="https://example.com/five" target="_blank">five</a>', { button: 1, ctrlKey: true }, ["https://example.com/five"]],
  ];
  for (const [html, init, expected] of cases) {
    rmSync(app.profile.opened, { force: true });
    await click(html, init);
    assert.deepEqual(await settle(expected.length), expected, html + " " + JSON.stringify(init));
  }
  assert.match(await app.url(), /^kestrovane:\/\/localhost\//, "the page stayed");
});
