// The account session in the real app against the demo's fake servers
// (kz_demo --serve): sign-in by e-mail code, account details and locations,
// sign-out, and the browser sign-in completed by a deep link handed over by
// a second process.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { APP, runSecond, settleOpened, sleep, startApp } from "./lib.mjs";

const DEMO = process.env.KZ_DEMO ?? join(dirname(APP), "../../tests/fakes/kz_demo");

let fakes;
let app;
before(async () => {
  fakes = spawn(DEMO, ["--serve"], { stdio: ["pipe", "pipe", "inherit"] });
  const lines = createInterface({ input: fakes.stdout });
  const urls = {};
  for await (const line of lines) {
    const [k, v] = line.split("=", 2);
    urls[k] = v;
    if (urls.KESTROVANE_ACCOUNT_URL && urls.KESTROVANE_CRM_URL) break;
  }
  Object.assign(process.env, urls);
  app = await startApp();
});
after(async () => {
  await app?.close();
  fakes?.stdin.end();
  fakes?.kill("SIGTERM");
});

test("sign-in by e-mail code, account details, locations and sign-out", async () => {
  assert.deepEqual(await app.invoke("get_auth_state", {}), { ok: { signedIn: false } });
  assert.deepEqual(await app.invoke("request_sign_in_code", { email: "someone@example.com" }), { ok: null });
  assert.deepEqual(await app.invoke("verify_sign_in_code", { email: "someone@example.com", code: "000000" }), {
    err: "HTTP 401: no body",
  });
  assert.deepEqual(await app.invoke("verify_sign_in_code", { email: "someone@example.com", code: "123456" }), {
    ok: "demo-session-token",
  });
  assert.deepEqual(await app.invoke("get_auth_state", {}), { ok: { signedIn: true } });
  assert.deepEqual(await app.invoke("get_me", {}), { ok: { name: "Demo User", email: "demo@example.com" } });
  const locations = await app.invoke("list_locations", {});
  assert.equal(locations.ok.length, 4);
  assert.deepEqual(locations.ok[0], { locationId: "loc-harbour", locationName: "Harbour Street Dental" });
  assert.deepEqual(await app.invoke("invalidate_token", { locationId: locations.ok[0].locationId }), { ok: null });
  assert.deepEqual(await app.invoke("sign_out", {}), { ok: null });
  assert.deepEqual(await app.invoke("get_auth_state", {}), { ok: { signedIn: false } });
  assert.deepEqual(await app.invoke("get_me", {}), { err: "HTTP 401: no body" });
});

test("browser sign-in completes through a deep link handed to the running instance", async () => {
  assert.deepEqual(await app.invoke("begin_sign_in", {}), { ok: null });
  assert.deepEqual(await settleOpened(app.profile, 1), [`${process.env.KESTROVANE_ACCOUNT_URL}/browser/sign-in`]);
  await app.exec(
    `window.__signIn = null;
     window.__kestrovane.invoke("wait_for_sign_in").then((ok) => (window.__signIn = { ok }), (err) => (window.__signIn = { err }));`,
  );
  const second = runSecond(app, ["kestrovaneinbox://callback?sessionToken=demo-session-token"]);
  assert.equal(second.status, 0);
  let result = null;
  for (let i = 0; i < 200 && !result; i++) {
    result = await app.exec("return window.__signIn;");
    if (!result) await sleep(25);
  }
  assert.deepEqual(result, { ok: "demo-session-token" });
  assert.deepEqual(await app.invoke("get_me", {}), { ok: { name: "Demo User", email: "demo@example.com" } });

  // A link that no sign-in asked for changes nothing.
  assert.equal(runSecond(app, ["kestrovaneinbox://callback?sessionToken=stray"]).status, 0);
  await sleep(300);
  assert.deepEqual(await app.invoke("get_me", {}), { ok: { name: "Demo User", email: "demo@example.com" } });
  assert.deepEqual(await app.invoke("wait_for_sign_in", {}), { err: "No browser sign-in is in progress." });
});
