// The front end on the real app against the fake account server: e-mail and
// browser sign-in, a wrong code, the session restored at the next start, the
// gate's sign-out, the update banner driven by the Help menu, and the
// panel layout kept between starts.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { APP, activateMenuItem, makeHome, runSecond, sleep, startApp } from "./lib.mjs";

// kz_demo sits in the same build tree as the app.
const DEMO = process.env.KZ_DEMO ?? join(dirname(APP), "../../tests/fakes/kz_demo");
const CODE = "123456";

let demo;
before(async () => {
  assert.ok(existsSync(DEMO), `the fake servers (${DEMO}) are built`);
  demo = spawn(DEMO, ["--serve"], { stdio: ["pipe", "pipe", "inherit"] });
  const lines = createInterface({ input: demo.stdout });
  const vars = {};
  for await (const line of lines) {
    const [key, value] = line.split("=", 2);
    vars[key] = value;
    if (vars.KESTROVANE_ACCOUNT_URL && vars.KESTROVANE_CRM_URL) break;
  }
  Object.assign(process.env, vars);
  // The update check must never leave the machine: a closed loopback port.
  process.env.KESTROVANE_UPDATE_URL = "https://127.0.0.1:9/downloads/kestrovane-dezar/latest.json";
});
after(() => {
  demo?.stdin.end();
  demo?.kill("SIGTERM");
});

async function until(check, what, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

const pageText = (app) => app.exec("return document.body.innerText;");
const waitText = (app, text, timeoutMs) =>
  until(async () => (await pageText(app)).includes(text), JSON.stringify(text), timeoutMs);

// A WebDriver element reference for the button with exactly this accessible text.
async function button(app, name) {
  return until(
    () =>
      app.exec(
        `return [...document.querySelectorAll("button")].find(
           (b) => (b.getAttribute("aria-label") ?? b.textContent.trim()) === arguments[0] && !b.disabled) ?? null;`,
        [name],
      ),
    `the button ${name}`,
  );
}

async function click(app, name) {
  await app.click(await button(app, name));
}

// Types into a field the way React hears it (its value setter, then an input event).
async function fill(app, placeholder, text) {
  const ok = await app.exec(
    `const el = document.querySelector('input[placeholder="' + arguments[0] + '"]');
     if (!el) return false;
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, arguments[1]);
     el.dispatchEvent(new Event("input", { bubbles: true }));
     return true;`,
    [placeholder, text],
  );
  assert.ok(ok, `the field ${placeholder}`);
}

// The keyring is shared by every app of this run: start with no session kept.
async function startSignedOut() {
  const profile = makeHome();
  const first = await startApp(profile);
  try {
    assert.deepEqual(await first.invoke("clear_session_token"), { ok: null });
  } finally {
    await first.close();
  }
  return { profile, app: await startApp(profile) };
}

const inInbox = (app) => waitText(app, "Select a conversation to read it", 15000);

async function signInByEmail(app) {
  await click(app, "Sign In With Your Email");
  await fill(app, "Email", "demo@example.com");
  await click(app, "Send Code");
  await waitText(app, "We sent a 6-digit code to");
  await fill(app, "Code", CODE);
  await click(app, "Verify");
  await inInbox(app);
}

test("e-mail sign-in: a wrong code is refused, the right one opens the inbox, and a restart keeps the session", async () => {
  let { profile, app } = await startSignedOut();
  try {
    await waitText(app, "Connect Your Agency");
    // Nobody listens to the menu before the inbox shows.
    assert.equal(activateMenuItem("check-for-updates").status, 0);
    await sleep(300);
    assert.ok(!(await pageText(app)).includes("Checking for updates"));

    await click(app, "Sign In With Your Email");
    await fill(app, "Email", "  demo@example.com ");
    await click(app, "Send Code");
    await waitText(app, "We sent a 6-digit code to");

    await fill(app, "Code", "000000");
    await click(app, "Verify");
    await waitText(app, "That code is incorrect or has expired. Request a new one.");

    await fill(app, "Code", ` ${CODE} `);
    await click(app, "Verify");
    await inInbox(app);
    for (const label of ["All", "Unread", "Starred", "New Message", "Settings"]) await button(app, label);
    const stored = await app.invoke("load_session_token");
    assert.equal(typeof stored.ok, "string");
    assert.ok(stored.ok.length > 0);
  } finally {
    await app.close();
  }

  app = await startApp(profile);
  try {
    await inInbox(app);
    assert.ok(!(await pageText(app)).includes("Connect Your Agency"));
  } finally {
    await app.close();
  }
});

test("browser sign-in completes through a deep link handed to a second process", async () => {
  const { profile, app } = await startSignedOut();
  try {
    await click(app, "Connect Your Agency");
    await waitText(app, "Connecting…");
    // The system's browser got the sign-in page; its link leads back to the app.
    const opened = await until(
      () => existsSync(profile.opened) && readFileSync(profile.opened, "utf8").trim().split("\n")[0],
      "the sign-in page to be opened",
    );
    const page = await (await fetch(opened)).text();
    const link = /href="(kestrovaneinbox:[^"]+)"/.exec(page)?.[1];
    assert.ok(link, `a callback link on ${opened}`);

    // The link carries the session token: the page never hears of it, even
    // when it listens, while the native handler completes the sign-in.
    await app.exec(`
      window.__links = [];
      window.__kestrovane.listen("deep-link://new-url", (p) => window.__links.push(p)).then(() => (window.__listening = true));
    `);
    await until(() => app.exec("return window.__listening === true;"), "the page's listener");
    const second = runSecond(app, [link.replaceAll("&amp;", "&")]);
    assert.equal(second.status, 0, second.stderr);
    await inInbox(app);
    const stored = await app.invoke("load_session_token");
    assert.ok(stored.ok);
    assert.deepEqual(await app.exec("return window.__links;"), []);
  } finally {
    await app.close();
  }
});

test("a revoked stored session shows the error, and Sign out returns to the landing page and clears the token", async () => {
  const profile = makeHome();
  let app = await startApp(profile);
  try {
    assert.deepEqual(await app.invoke("save_session_token", { token: "revoked-token" }), { ok: null });
  } finally {
    await app.close();
  }

  app = await startApp(profile);
  try {
    await waitText(app, "HTTP 401");
    await click(app, "Sign out");
    await waitText(app, "Connect Your Agency");
    assert.deepEqual(await app.invoke("load_session_token"), { ok: null });
    assert.deepEqual(await app.invoke("get_auth_state"), { ok: { signedIn: false } });
  } finally {
    await app.close();
  }
});

test("Check for Updates… in the Help menu shows the banner, which then goes away", async () => {
  const { app } = await startSignedOut();
  try {
    await signInByEmail(app);

    assert.equal(activateMenuItem("check-for-updates").status, 0);
    const banner = () => app.exec(`return document.querySelector('[role="status"]')?.textContent ?? null;`);
    const shown = await until(banner, "the update banner");
    // Offline here: the check fails, or finds nothing; either result hides itself.
    assert.match(shown, /^(Checking for updates…|You're up to date\.|Couldn't check for updates: .+)$/);
    const result = await until(
      async () => ((await banner()) ?? "").replace(/^Checking for updates…$/, "") || null,
      "the check's result",
      15000,
    );
    assert.match(result, /^(You're up to date\.|Couldn't check for updates: .+)$/);
    await until(async () => (await banner()) === null, "the banner to go", 8000);
  } finally {
    await app.close();
  }
});

test("moving the navigation handle collapses and reopens the sidebar, and the layout is kept for the next start", async () => {
  let { profile, app } = await startSignedOut();
  const layout = async () => JSON.parse(await app.exec(`return localStorage.getItem("kestrovane-inbox:layout");`));
  // The library reads only key events, so synthetic ones on the focused handle move it like the keyboard does.
  const press = (key, times) =>
    app.exec(
      `const handle = document.querySelector('[role="separator"][aria-controls="nav"]');
       handle.focus();
       for (let i = 0; i < arguments[1]; i++)
         handle.dispatchEvent(new KeyboardEvent("keydown", { key: arguments[0], bubbles: true }));`,
      [key, times],
    );
  const sidebarOpen = async () => (await pageText(app)).includes("Kestrovane Zidad");
  try {
    await signInByEmail(app);
    assert.deepEqual(await layout(), { nav: 16, list: 32, detail: 52 });
    assert.equal(await sidebarOpen(), true);

    await press("ArrowLeft", 3);
    await until(async () => (await layout()).nav === 4, "the collapsed layout to be saved");
    await until(async () => !(await sidebarOpen()), "the sidebar to collapse");
  } finally {
    await app.close();
  }

  app = await startApp(profile);
  try {
    await inInbox(app);
    assert.equal((await layout()).nav, 4);
    assert.equal(await sidebarOpen(), false);
    await button(app, "Settings"); // still reachable, by its name

    await press("ArrowRight", 1);
    await until(async () => (await layout()).nav >= 12, "the reopened layout to be saved");
    await until(sidebarOpen, "the sidebar to open", 3000);
  } finally {
    await app.close();
  }
});
