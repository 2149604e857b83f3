// Drives the real app through WebKitWebDriver with plain WebDriver HTTP.
// Each app gets its own HOME, XDG folders and runtime folder under the run's
// temporary root; start it again with the same `home` to see what survived.
import { spawn, spawnSync } from "node:child_process";
import {
  chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, realpathSync, writeFileSync,
} from "node:fs";
import { createServer as createHttpServer } from "node:http";
import { createServer } from "node:net";
import { join } from "node:path";
import { createInterface } from "node:readline";

export const APP = process.env.KZ_APP;
const ROOT = process.env.KZ_E2E_ROOT ?? "/tmp";

function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
    s.on("error", reject);
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A private profile: HOME, XDG folders, and a default handler for web, mail
// and telephone links that writes each opened address to `opened.txt`.
export function makeHome() {
  const home = mkdtempSync(join(ROOT, "home-"));
  const dirs = {
    HOME: home,
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_STATE_HOME: join(home, ".local/state"),
  };
  for (const d of Object.values(dirs)) mkdirSync(d, { recursive: true });
  const recorder = join(home, "record-open.sh");
  writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${join(home, "opened.txt")}'\n`);
  chmodSync(recorder, 0o755);
  mkdirSync(join(dirs.XDG_DATA_HOME, "applications"), { recursive: true });
  const types = ["x-scheme-handler/http", "x-scheme-handler/https", "x-scheme-handler/mailto", "x-scheme-handler/tel"];
  writeFileSync(
    join(dirs.XDG_DATA_HOME, "applications", "kz-test-opener.desktop"),
    `[Desktop Entry]\nType=Application\nName=Test opener\nExec=${recorder} %u\nMimeType=${types.join(";")};\nNoDisplay=true\n`,
  );
  writeFileSync(
    join(dirs.XDG_CONFIG_HOME, "mimeapps.list"),
    `[Default Applications]\n${types.map((t) => `${t}=kz-test-opener.desktop`).join("\n")}\n`,
  );
  return { home, dirs, opened: join(home, "opened.txt") };
}

// Under the sanitizers (KZ_SANITIZED) their reports go to files under the
// run's root, so that one after the app's last answer is seen too.
const SANITIZER_LOG = join(ROOT, "sanitizer");
function sanitizerEnv() {
  if (!process.env.KZ_SANITIZED) return {};
  const add = (options) => [process.env[options], `log_path=${SANITIZER_LOG}`].filter(Boolean).join(":");
  return { ASAN_OPTIONS: add("ASAN_OPTIONS"), UBSAN_OPTIONS: add("UBSAN_OPTIONS") };
}

// The texts of the sanitizer reports written so far.
export function sanitizerReports() {
  return readdirSync(ROOT)
    .filter((f) => f.startsWith("sanitizer."))
    .map((f) => readFileSync(join(ROOT, f), "utf8"));
}

function appEnv(profile, extra) {
  const runtime = mkdtempSync(join(ROOT, "run-"));
  chmodSync(runtime, 0o700);
  return { ...process.env, ...sanitizerEnv(), ...profile.dirs, XDG_RUNTIME_DIR: runtime, ...extra };
}

// A loopback peer: handle(req, answer) answers with answer(status, body),
// a text body sent as it is, any other as JSON. Resolves with {server, url}.
export function serve(handle, { backlog = 511 } = {}) {
  const server = createHttpServer((req, res) => {
    req.resume();
    req.on("end", () =>
      handle(req, (status, body) => {
        res.writeHead(status, { "content-type": "application/json" });
        res.end(typeof body === "string" ? body : JSON.stringify(body));
      }),
    );
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", backlog, () => resolve({ server, url: `http://127.0.0.1:${server.address().port}` })),
  );
}

// An app signed in (with session token `session`) to a loopback account
// server that hands out CRM tokens, and a loopback CRM answered by
// handleCrm(req, answer) (`serve`'s options apply to it). stop() ends the app
// and both peers.
export async function startWithCrm(handleCrm, session, crmOptions) {
  const account = await serve((req, answer) => {
    const token = req.url.match(/^\/api\/locations\/([^/]+)\/token$/);
    if (token && req.headers.authorization === `Bearer ${session}`)
      return answer(200, { accessToken: `crm-${token[1]}`, expiresAt: Date.now() + 3600_000 });
    answer(404, { message: "no route" });
  });
  const crm = await serve(handleCrm, crmOptions);
  let app;
  const stop = async () => {
    try {
      await app?.close();
    } finally {
      for (const peer of [account, crm]) peer.server.closeAllConnections();
      await Promise.all([account, crm].map((p) => new Promise((r) => p.server.close(r))));
    }
  };
  try {
    app = await startApp(undefined, { KESTROVANE_ACCOUNT_URL: account.url, KESTROVANE_CRM_URL: crm.url });
    const signedIn = await app.invoke("restore_session", { token: session });
    if (!("ok" in signedIn)) throw new Error(`restore_session: ${JSON.stringify(signedIn)}`);
  } catch (e) {
    await stop().catch(() => {});
    throw e;
  }
  return { app, stop };
}

// The process the driver started from `binary`, or null.
function childRunning(parent, binary) {
  const want = realpathSync(binary);
  for (const pid of readdirSync("/proc")) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (ppid === parent && realpathSync(`/proc/${pid}/exe`) === want) return Number(pid);
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return null;
}

// Whether the process is there and not a zombie.
function running(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2)[0] !== "Z";
  } catch {
    return false;
  }
}

async function http(method, url, body, timeoutMs = 30000) {
  const res = await fetch(url, {
    method,
    headers: body ? { "content-type": "application/json" } : {},
    body: body ? JSON.stringify(body) : undefined,
    signal: AbortSignal.timeout(timeoutMs),
  });
  const json = await res.json();
  if (!res.ok) throw new Error(`${method} ${url}: ${res.status} ${JSON.stringify(json.value ?? json)}`);
  return json.value;
}

// options.binary: another copy of the app to start (the update test's).
export async function startApp(profile = makeHome(), extraEnv = {}, options = {}) {
  const env = appEnv(profile, extraEnv);
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "ignore", "inherit"] });
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; ; i++) {
    try {
      await http("GET", `${base}/status`, undefined, 1000);
      break;
    } catch (e) {
      if (i > 100) throw e;
      await sleep(50);
    }
  }
  const started = Date.now();
  // Without automation in the app, this would hang: hence the time-out.
  const session = await http(
    "POST",
    `${base}/session`,
    {
      capabilities: {
        alwaysMatch: { "webkitgtk:browserOptions": { binary: options.binary ?? APP, args: ["--automation"] } },
      },
    },
    20000,
  );
  const s = `${base}/session/${session.sessionId}`;
  const pid = childRunning(driver.pid, options.binary ?? APP);
  let closed = false;
  const app = {
    profile,
    env,
    pid,
    alive: () => pid !== null && running(pid),
    startMs: Date.now() - started,
    exec: (script, args = []) => http("POST", `${s}/execute/sync`, { script, args }),
    execAsync: (script, args = []) => http("POST", `${s}/execute/async`, { script, args }),
    // Calls the bridge from the page: {ok: result} or {err: text}.
    invoke: (cmd, args) =>
      http("POST", `${s}/execute/async`, {
        script:
          "const done = arguments[arguments.length - 1];" +
          "window.__kestrovane.invoke(arguments[0], arguments[1]).then((ok) => done({ ok }), (err) => done({ err }));",
        args: args === undefined ? [cmd] : [cmd, args],
      }),
    title: () => http("GET", `${s}/title`),
    url: () => http("GET", `${s}/url`),
    find: (css) => http("POST", `${s}/element`, { using: "css selector", value: css }),
    // Presses the keys together (WebDriver key values, "\uE009" is Control), then lets go.
    keys: (...values) =>
      http("POST", `${s}/actions`, {
        actions: [
          {
            type: "key",
            id: "keyboard",
            actions: [
              ...values.map((value) => ({ type: "keyDown", value })),
              ...values.reverse().map((value) => ({ type: "keyUp", value })),
            ],
          },
        ],
      }),
    // Raw input sources (pointer, key), as WebDriver's "Perform Actions" takes them.
    actions: (actions) => http("POST", `${s}/actions`, { actions }),
    click: (el) => http("POST", `${s}/element/${Object.values(el)[0]}/click`, {}),
    // The outer window's size; the page gets it less the menu bar and frame.
    setWindowRect: (rect) => http("POST", `${s}/window/rect`, rect),
    // A PNG (as a Buffer) of the page's viewport, or of one element when given.
    screenshot: async (el) =>
      Buffer.from(await http("GET", el ? `${s}/element/${Object.values(el)[0]}/screenshot` : `${s}/screenshot`), "base64"),
    type: (el, text) => http("POST", `${s}/element/${Object.values(el)[0]}/value`, { text }),
    // The element whose visible text is exactly `text`, or null.
    findByText: async (css, text) => {
      const all = await http("POST", `${s}/elements`, { using: "css selector", value: css });
      for (const el of all) if ((await http("GET", `${s}/element/${Object.values(el)[0]}/text`)).trim() === text) return el;
      return null;
    },
    async close() {
      if (closed) return;
      closed = true;
      try {
        await http("DELETE", s, undefined, 10000);
      } finally {
        driver.kill("SIGTERM");
        await new Promise((r) => (driver.exitCode !== null ? r() : driver.on("exit", r)));
      }
    },
  };
  // The page is ready when the document is loaded and the bridge is there.
  for (let i = 0; ; i++) {
    const ready = await app.exec("return document.readyState === 'complete' && !!window.__kestrovane;");
    if (ready) break;
    if (i > 200) throw new Error("the page did not load");
    await sleep(25);
  }
  app.readyMs = Date.now() - started;
  return app;
}

// Runs the binary as a second process (as the system does for a link).
export function runSecond(app, args, timeoutMs = 10000) {
  return spawnSync(APP, args, { env: app.env, timeout: timeoutMs, encoding: "utf8" });
}

// Chooses a custom menu item through the application's exported actions.
export function activateMenuItem(id) {
  return spawnSync(
    "gdbus",
    [
      "call", "--session", "--dest", "cc.quarnfeld.KestrovaneDezar", "--object-path", "/cc/quarnfeld/KestrovaneDezar",
      "--method", "org.gtk.Actions.Activate", "menu-item", `[<'${id}'>]`, "{}",
    ],
    { encoding: "utf8", timeout: 10000 },
  );
}

export { sleep };

// The seeded fakes (kz_demo --seed --serve): writes the seed under the run's
// root, starts the program and waits for the two addresses it prints.
// `stop()` ends it; `env` points an app at it.
export async function startSeededDemo(seed, name) {
  const program = process.env.KZ_DEMO;
  if (!program) throw new Error("KZ_DEMO names the seeded fakes' program");
  const seedPath = join(ROOT, `${name}-seed.json`);
  writeFileSync(seedPath, JSON.stringify(seed));
  const child = spawn(program, ["--seed", seedPath, "--serve"], { stdio: ["pipe", "pipe", "inherit"] });
  const env = {};
  for await (const line of createInterface({ input: child.stdout })) {
    const [key, value] = line.split("=", 2);
    if (key && value) env[key] = value;
    if (env.KESTROVANE_ACCOUNT_URL && env.KESTROVANE_CRM_URL) break;
  }
  if (!env.KESTROVANE_ACCOUNT_URL || !env.KESTROVANE_CRM_URL) throw new Error("the seeded fakes did not start");
  const stop = () => {
    child.stdin.end();
    child.kill("SIGTERM");
  };
  return { child, env, stop };
}

// The addresses the profile's default handler was given, in order.
export function openedAddresses(profile) {
  return existsSync(profile.opened) ? readFileSync(profile.opened, "utf8").trim().split("\n") : [];
}

// Waits (up to 5 s) for `count` opened addresses, then a little longer so
// that one too many would show, and returns them.
export async function settleOpened(profile, count) {
  const end = Date.now() + 5000;
  while (openedAddresses(profile).length < count && Date.now() < end) await sleep(25);
  await sleep(300);
  return openedAddresses(profile);
}
