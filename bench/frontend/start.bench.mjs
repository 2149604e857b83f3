// Start-up of the real app beside a bare WebKitGTK window, each driven
// through WebKitWebDriver from the moment the session is requested:
//   bare     MiniBrowser loading a small static page from a file;
//   landing  the app until the landing page's text is on screen;
//   inbox    the app with a kept session until the inbox window shows
//            (the fake account server answers at once; needs kz_demo).
// Prints the median of RUNS runs of each (goal: landing and inbox within
// 1.2x of bare). Run it inside the end-to-end environment:
//   tests/e2e/run.sh build/src/app/kestrovane-zidad bench/frontend/start.bench.mjs
import { test } from "node:test";
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, writeFileSync } from "node:fs";
import { createInterface } from "node:readline";
import { createServer } from "node:net";
import { dirname, join } from "node:path";
import { APP, makeHome, startApp } from "../../tests/e2e/lib.mjs";

const RUNS = Number(process.env.KZ_BENCH_RUNS ?? 7);
const MINIBROWSER = process.env.KZ_MINIBROWSER ?? "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const DEMO = process.env.KZ_DEMO ?? join(dirname(APP), "../../tests/fakes/kz_demo");

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function freePort() {
  return new Promise((resolve) => {
    const s = createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

async function wd(method, url, body) {
  const res = await fetch(url, {
    method,
    headers: body ? { "content-type": "application/json" } : {},
    body: body ? JSON.stringify(body) : undefined,
    signal: AbortSignal.timeout(30000),
  });
  return (await res.json()).value;
}

async function pollUntil(exec, script) {
  for (;;) {
    if (await exec(script)) return Date.now();
    await sleep(5);
  }
}

async function bareRun(pageUrl) {
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { stdio: "ignore" });
  const base = `http://127.0.0.1:${port}`;
  for (;;) {
    try {
      await wd("GET", `${base}/status`);
      break;
    } catch {
      await sleep(20);
    }
  }
  const t0 = Date.now();
  const session = await wd("POST", `${base}/session`, {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: MINIBROWSER, args: ["--automation"] } } },
  });
  const s = `${base}/session/${session.sessionId}`;
  await wd("POST", `${s}/url`, { url: pageUrl });
  const t1 = await pollUntil(
    (script) => wd("POST", `${s}/execute/sync`, { script, args: [] }),
    "return document.readyState === 'complete' && document.body.innerText.includes('Kestrovane');",
  );
  await wd("DELETE", s).catch(() => {});
  driver.kill("SIGTERM");
  await new Promise((r) => (driver.exitCode !== null ? r() : driver.on("exit", r)));
  return t1 - t0;
}

async function appRun(profile, text) {
  const app = await startApp(profile);
  try {
    const started = Date.now() - app.readyMs;
    const t1 = await pollUntil(app.exec, `return document.body.innerText.includes(${JSON.stringify(text)});`);
    return t1 - started;
  } finally {
    await app.close();
  }
}

async function startDemo() {
  const demo = spawn(DEMO, ["--serve"], { stdio: ["pipe", "pipe", "ignore"] });
  const vars = {};
  for await (const line of createInterface({ input: demo.stdout })) {
    const [key, value] = line.split("=", 2);
    vars[key] = value;
    if (vars.KESTROVANE_ACCOUNT_URL && vars.KESTROVANE_CRM_URL) break;
  }
  Object.assign(process.env, vars);
  return demo;
}

test("start-up figures", async (t) => {
  // No run may reach the release host.
  process.env.KESTROVANE_UPDATE_URL = "https://127.0.0.1:9/downloads/kestrovane-dezar/latest.json";
  const dir = mkdtempSync(join(process.env.KZ_E2E_ROOT ?? "/tmp", "bare-"));
  const page = join(dir, "index.html");
  writeFileSync(page, "<!doctype html><title>Bare</title><p>Kestrovane Zidad</p>");

  const bare = [];
  for (let i = 0; i < RUNS; i++) bare.push(await bareRun(`file://${page}`));

  const demo = existsSync(DEMO) ? await startDemo() : null;
  try {
    const landing = [];
    for (let i = 0; i < RUNS; i++) {
      landing.push(await appRun(makeHome(), "Connect Your Agency"));
    }
    const report = [`bare WebKitGTK window: median ${median(bare)} ms of ${RUNS} (${bare.join(", ")})`];
    report.push(`landing page: median ${median(landing)} ms (${(median(landing) / median(bare)).toFixed(2)}x bare)`);

    if (demo) {
      const inbox = [];
      for (let i = 0; i < RUNS; i++) {
        const profile = makeHome();
        const app = await startApp(profile);
        const token = process.env.KZ_DEMO_TOKEN ?? "demo-session-token";
        await app.invoke("save_session_token", { token });
        await app.close();
        inbox.push(await appRun(profile, "Select a conversation to read it"));
        const after = await startApp(profile);
        await after.invoke("clear_session_token");
        await after.close();
      }
      report.push(`inbox after a kept session: median ${median(inbox)} ms (${(median(inbox) / median(bare)).toFixed(2)}x bare)`);
    } else {
      report.push(`inbox after a kept session: not measured (no fake servers at ${DEMO})`);
    }
    for (const line of report) t.diagnostic(line);
  } finally {
    demo?.stdin.end();
    demo?.kill("SIGTERM");
  }
});
