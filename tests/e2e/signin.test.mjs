// The browser sign-in across the shell: begin_sign_in opens the account
// server's page in the default handler, wait_for_sign_in waits, and the
// deep link that a second process hands over completes it. The account
// server is the loopback fake.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { runSecond, sleep, startApp } from "./lib.mjs";

let fake, app, urls;
before(async () => {
  fake = spawn(process.env.KZ_DEMO, ["--serve"], { stdio: ["pipe", "pipe", "ignore"] });
  let out = "";
  urls = await new Promise((resolve, reject) => {
    fake.stdout.on("data", (d) => {
      out += d;
      const vars = Object.fromEntries(out.split("\n").filter((l) => l.includes("=")).map((l) => l.split("=", 2)));
      if (vars.KESTROVANE_ACCOUNT_URL && vars.KESTROVANE_CRM_URL) resolve(vars);
    });
    fake.on("exit", () => reject(new Error("the fake servers did not start")));
  });
  app = await startApp(undefined, urls);
});
after(async () => {
  await app?.close();
  fake?.stdin.end();
});

test("a deep link handed to a second process completes the waiting sign-in", async () => {
  assert.deepEqual(await app.invoke("begin_sign_in"), { ok: null });
  const end = Date.now() + 5000;
  while (!existsSync(app.profile.opened) && Date.now() < end) await sleep(25);
  assert.deepEqual(readFileSync(app.profile.opened, "utf8").trim().split("\n"), [
    `${urls.KESTROVANE_ACCOUNT_URL}/browser/sign-in`,
  ]);

  await app.exec(`
    window.__signin = null;
    window.__kestrovane.invoke("wait_for_sign_in").then((ok) => (window.__signin = { ok }), (err) => (window.__signin = { err }));
  `);
  await sleep(200);
  assert.equal(runSecond(app, ["kestrovaneinbox://callback?sessionToken=tok%2Babc+1"]).status, 0);
  for (let i = 0; i < 200 && !(await app.exec("return window.__signin;")); i++) await sleep(25);
  assert.deepEqual(await app.exec("return window.__signin;"), { ok: "tok+abc 1" });
  assert.deepEqual(await app.invoke("get_auth_state"), { ok: { signedIn: true } });
});
