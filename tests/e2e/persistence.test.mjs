// What survives a restart of the app with the same profile: the session token
// in the Secret Service (never in the clear) and the page's local storage.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readdirSync, statSync } from "node:fs";
import { makeHome, startApp } from "./lib.mjs";

test("the session token and local storage survive a restart; clear removes the token", async () => {
  const profile = makeHome();
  const token = `tok-${process.pid}-${Date.now()}`;

  let app = await startApp(profile);
  try {
    assert.deepEqual(await app.invoke("load_session_token"), { ok: null });
    assert.deepEqual(await app.invoke("save_session_token", { token: "an older token" }), { ok: null });
    assert.deepEqual(await app.invoke("save_session_token", { token }), { ok: null });
    await app.exec("localStorage.setItem('kestrovane-inbox:theme', 'dark');");
  } finally {
    await app.close();
  }

  // A fresh profile got its private data folder, with the web view's data in it.
  const dataDir = `${profile.dirs.XDG_DATA_HOME}/cc.quarnfeld.KestrovaneDezar`;
  assert.equal(statSync(dataDir).mode & 0o777, 0o700);
  assert.ok(statSync(`${dataDir}/webview`).isDirectory());
  assert.ok(statSync(`${dataDir}/ai-memory.sqlite3`).isFile());

  app = await startApp(profile);
  try {
    assert.deepEqual(await app.invoke("load_session_token"), { ok: token });
    assert.equal(await app.exec("return localStorage.getItem('kestrovane-inbox:theme');"), "dark");
    assert.equal(await app.exec("return Object.keys(localStorage).some((k) => k.includes('sessionToken'));"), false);
    assert.deepEqual(await app.invoke("clear_session_token"), { ok: null });
    assert.deepEqual(await app.invoke("load_session_token"), { ok: null });
    assert.deepEqual(await app.invoke("clear_session_token"), { ok: null });
  } finally {
    await app.close();
  }

  // The keyring of this run holds it (encrypted), nowhere else under the
  // test's folders (app profile, web view data) is it in the clear.
  const keyrings = `${process.env.KZ_E2E_ROOT}/session/home/.local/share/keyrings`;
  assert.ok(readdirSync(keyrings).some((f) => f.endsWith(".keyring")), "a keyring file exists");
  // Nowhere under the test's folders (app profile, keyring) is the token in the clear.
  const grep = spawnSync("grep", ["-rlaF", token, process.env.KZ_E2E_ROOT], { encoding: "utf8" });
  assert.equal(grep.status, 1, `found in the clear: ${grep.stdout}`);
});
