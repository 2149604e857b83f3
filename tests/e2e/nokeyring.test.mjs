// Without a usable Secret Service the token is not kept: saving fails with a
// text, loading finds nothing (the user signs in again), the page goes on.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "./lib.mjs";

let app;
before(async () => {
  app = await startApp();
});
after(async () => {
  await app?.close();
});

test("no secret service: nothing is kept and nothing breaks", async () => {
  const saved = await app.invoke("save_session_token", { token: "tok-nokeyring" });
  assert.match(saved.err ?? "", /^secure storage is not available: /);
  assert.deepEqual(await app.invoke("load_session_token"), { ok: null });
  assert.equal(await app.exec("return Object.values(localStorage).includes('tok-nokeyring');"), false);
  assert.deepEqual(await app.invoke("plugin:app|version"), { ok: "1.1.0" });
});
