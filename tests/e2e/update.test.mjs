// The update flow through the real page: sign in, the silent check finds
// 1.2.0 on a loopback HTTPS release host; "Update Now" first gets a tampered
// package, which is refused and changes nothing; after the host serves the
// signed one, the menu's check offers it again, "Update Now" downloads it,
// checks its minisign signature, installs it over the running copy of the app
// and restarts. WebDriver cannot follow the restart, so the restarted process is
// found through its D-Bus name: the same process id, a new connection, its
// executable the installed file, which reports 1.2.0.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, readFileSync, readlinkSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { APP, activateMenuItem, makeHome, sleep, startApp } from "./lib.mjs";

const ROOT = process.env.KZ_E2E_ROOT;
const NEXT = process.env.KZ_APP_NEXT;

// Starts a helper that prints NAME=VALUE lines; resolves once all names came.
function startHelper(cmd, args, names) {
  const child = spawn(cmd, args, { stdio: ["pipe", "pipe", "inherit"] });
  let out = "";
  const vars = new Promise((resolve, reject) => {
    child.stdout.on("data", (d) => {
      out += d;
      const v = Object.fromEntries(out.split("\n").filter((l) => l.includes("=")).map((l) => [l.slice(0, l.indexOf("=")), l.slice(l.indexOf("=") + 1)]));
      if (names.every((n) => v[n])) resolve(v);
    });
    child.on("exit", () => reject(new Error(`${cmd} did not start`)));
  });
  return { child, vars };
}

const gdbus = (...args) => spawnSync("gdbus", ["call", "--session", ...args], { encoding: "utf8", timeout: 5000 });

// The process that owns the app's bus name: its connection and process id.
function busOwner() {
  const bus = ["--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method"];
  const owner = gdbus(...bus, "org.freedesktop.DBus.GetNameOwner", "cc.quarnfeld.KestrovaneDezar");
  if (owner.status !== 0) return null;
  const unique = owner.stdout.match(/'([^']+)'/)[1];
  const pid = gdbus(...bus, "org.freedesktop.DBus.GetConnectionUnixProcessID", unique);
  if (pid.status !== 0) return null;
  return { unique, pid: Number(pid.stdout.match(/uint32 (\d+)/)[1]) };
}

async function waitFor(what, fn, ms = 20000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

let demo, release, app, restartedPid;
const dir = mkdtempSync(join(ROOT, "update-"));
const installed = join(dir, "install", "kestrovane-zidad");
const pkg = join(dir, "site", "pkg", "kestrovane-zidad");

before(async () => {
  // The running app is a copy, so the update replaces the copy.
  mkdirSync(join(dir, "install"));
  copyFileSync(APP, installed);
  chmodSync(installed, 0o755);
  mkdirSync(join(dir, "site", "pkg"), { recursive: true });
  mkdirSync(join(dir, "site", "downloads", "kestrovane-dezar"), { recursive: true });
  copyFileSync(NEXT, pkg);

  const pub = join(dir, "release.pub"), key = join(dir, "release.key");
  assert.equal(spawnSync("minisign", ["-G", "-W", "-p", pub, "-s", key]).status, 0);
  assert.equal(spawnSync("minisign", ["-S", "-s", key, "-m", pkg, "-t", "kestrovane-zidad 1.2.0"]).status, 0);
  // The host first serves a package that is not the signed one.
  writeFileSync(pkg, Buffer.concat([readFileSync(NEXT), Buffer.from("tampered")]));

  release = startHelper(process.env.KZ_RELEASE_SERVER, [join(dir, "site")], ["URL", "CA"]);
  const { URL: host, CA } = await release.vars;
  const manifest = {
    version: "1.2.0",
    notes: "A faster inbox.",
    pub_date: "2026-03-01T10:00:00Z",
    platforms: {
      "linux-x86_64-bin": {
        url: `${host}/pkg/kestrovane-zidad`,
        signature: readFileSync(`${pkg}.minisig`).toString("base64"),
      },
    },
  };
  writeFileSync(join(dir, "site", "downloads", "kestrovane-dezar", "latest.json"), JSON.stringify(manifest));

  demo = startHelper(process.env.KZ_DEMO, ["--serve"], ["KESTROVANE_ACCOUNT_URL", "KESTROVANE_CRM_URL"]);
  const urls = await demo.vars;
  app = await startApp(
    makeHome(),
    {
      KESTROVANE_ACCOUNT_URL: urls.KESTROVANE_ACCOUNT_URL,
      KESTROVANE_CRM_URL: urls.KESTROVANE_CRM_URL,
      KESTROVANE_UPDATE_URL: `${host}/downloads/kestrovane-dezar/latest.json`,
      KESTROVANE_UPDATE_CA: CA,
      KESTROVANE_UPDATE_PUBKEY: readFileSync(pub).toString("base64"),
    },
    { binary: installed },
  );
});

after(async () => {
  // The driver's session ended with the restart; closing it fails.
  await app?.close().catch(() => {});
  if (restartedPid) {
    try {
      process.kill(restartedPid, "SIGTERM");
    } catch {}
  }
  demo?.child.stdin.end();
  release?.child.stdin.end();
});

test("the page's check finds 1.2.0, installs it and the app restarts into it", async () => {
  const before = await waitFor("the app's bus name", () => busOwner());
  assert.equal(readlinkSync(`/proc/${before.pid}/exe`), installed);
  assert.deepEqual(await app.invoke("plugin:app|version"), { ok: "1.1.0" });

  // Sign in by e-mail code with the demo account server.
  await app.click(await waitFor("the e-mail sign-in", () => app.findByText("button", "Sign In With Your Email")));
  await app.type(await app.find('input[aria-label="Email"]'), "user@example.com");
  await app.click(await app.findByText("button", "Send Code"));
  await app.type(await waitFor("the code field", () => app.find('input[aria-label="Code"]').catch(() => null)), "123456");
  await app.click(await app.findByText("button", "Verify"));

  const bannerSays = (text) => app.exec("return document.body.innerText.includes(arguments[0]);", [text]);

  // The inbox's silent check offers the update; the tampered package is refused.
  await waitFor("the update banner", () => bannerSays("Kestrovane Zidad 1.2.0 is available."));
  await app.click(await app.findByText("button", "Update Now"));
  await waitFor("the refusal", () =>
    bannerSays("Couldn't check for updates: the update was not installed: the update package does not match its signature"),
  );
  assert.deepEqual(readFileSync(installed), readFileSync(APP), "the running copy is untouched");
  assert.deepEqual(busOwner(), before);

  // The signed package; the menu's check offers it again.
  copyFileSync(NEXT, pkg);
  assert.equal(activateMenuItem("check-for-updates").status, 0);
  await waitFor("the update banner", () => bannerSays("Kestrovane Zidad 1.2.0 is available."));
  await app.click(await app.findByText("button", "Update Now"));

  // The same process starts again: a new connection on the bus, same id.
  const after = await waitFor("the restarted app", () => {
    const o = busOwner();
    return o && o.unique !== before.unique ? o : null;
  }, 60000);
  restartedPid = after.pid;
  assert.equal(after.pid, before.pid);
  assert.deepEqual(readFileSync(installed), readFileSync(pkg));
  assert.equal(readlinkSync(`/proc/${after.pid}/exe`), installed, "runs the installed file, not the deleted old one");
  assert.equal(statSync(`/proc/${after.pid}/exe`).ino, statSync(installed).ino);
  const reported = spawnSync(`/proc/${after.pid}/exe`, ["--version"], { encoding: "utf8" });
  assert.equal(reported.stdout, "Kestrovane Zidad 1.2.0\n");
  assert.ok(statSync(installed).mode & 0o111, "the installed file is executable");
});
