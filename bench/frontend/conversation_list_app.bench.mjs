// The conversation list in the real app against the seeded fake CRM: 5,000
// conversations over 20 locations. Prints, per kind of keystroke, the time
// from the keystroke to the next painted frame of the new list: one that
// brings 5,000 other conversations, and one whose answers are empty (the
// same 20 requests with nothing to draw); their difference is the cost of
// drawing the list. Checks no time.
//
//   KZ_DEMO=build/tests/fakes/kz_demo tests/e2e/run.sh build/src/app/kestrovane-zidad \
//     bench/frontend/conversation_list_app.bench.mjs
import { after, before, test } from "node:test";
import { spawn } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { sleep, startApp } from "../../tests/e2e/lib.mjs";

const LOCATIONS = 20;
const PER_LOCATION = 250;
const ROUNDS = 7;
const NOW = Date.UTC(2026, 0, 10);

const locations = Array.from({ length: LOCATIONS }, (_, i) => ({ locationId: `loc-${i}`, locationName: `Location ${i}` }));
const conversations = (location, li, prefix) =>
  Array.from({ length: PER_LOCATION }, (_, ci) => ({
    id: `${location}-${prefix}-${ci}`,
    locationId: location,
    contactId: `c-${ci}`,
    type: "TYPE_PHONE",
    unreadCount: ci % 3,
    lastMessageBody: `Message ${ci} of location ${li}, long enough to wrap onto a second line of the row`,
    lastMessageType: ["TYPE_SMS", "TYPE_EMAIL", "TYPE_CALL", "TYPE_VOICEMAIL"][ci % 4],
    lastMessageDate: NOW - ((ci * LOCATIONS + li) % 997) * 60_000,
    starred: ci % 5 === 0,
    fullName: `${prefix} ${li}-${ci}`,
  }));
const seed = {
  account: { code: "123456", sessionToken: "bench-session", user: { name: "Bench", email: "bench@example.com" }, locations },
  crm: locations.flatMap(({ locationId }, li) => [
    { method: "GET", path: "/conversations/search", query: { locationId, query: "none" }, answer: { conversations: [] } },
    { method: "GET", path: "/conversations/search", query: { locationId, query: "z" }, answer: { conversations: conversations(locationId, li, "Zed") } },
    { method: "GET", path: "/conversations/search", query: { locationId }, answer: { conversations: conversations(locationId, li, "Contact") } },
  ]),
};

let demo;
let app;

before(async () => {
  const seedPath = join(process.env.KZ_E2E_ROOT ?? "/tmp", "bench-seed.json");
  writeFileSync(seedPath, JSON.stringify(seed));
  demo = spawn(process.env.KZ_DEMO, ["--seed", seedPath, "--serve"], { stdio: ["pipe", "pipe", "ignore"] });
  const env = {};
  for await (const line of createInterface({ input: demo.stdout })) {
    const [key, value] = line.split("=", 2);
    if (key && value) env[key] = value;
    if (env.KESTROVANE_ACCOUNT_URL && env.KESTROVANE_CRM_URL) break;
  }
  app = await startApp(undefined, env);
  const token = await app.invoke("verify_sign_in_code", { email: "bench@example.com", code: "123456" });
  await app.invoke("save_session_token", { token: token.ok });
  await app.exec("location.reload();");
  for (let i = 0; !(await app.exec(`return !!document.querySelector('ul[aria-label="Conversations"]');`)); i++) {
    if (i > 600) throw new Error("the list did not show");
    await sleep(50);
  }
});

after(async () => {
  await app?.close();
  demo?.stdin.end();
  demo?.kill("SIGTERM");
});

// Types `text` and resolves with the time until the frame after the list shows `expect`.
const keystroke = (text, expect) =>
  app.execAsync(
    `const [text, expect, done] = arguments;
     const input = document.querySelector('input[placeholder="Search conversations"]');
     const shows = () => expect === ""
       ? document.body.innerText.includes("No conversations found.")
       : (document.querySelector('ul[aria-label="Conversations"] > li span')?.textContent ?? "").startsWith(expect);
     const channel = new MessageChannel();
     const start = performance.now();
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, text);
     input.dispatchEvent(new Event("input", { bubbles: true }));
     const check = () => {
       if (shows()) requestAnimationFrame(() => setTimeout(() => done(performance.now() - start), 0));
       else if (performance.now() - start > 30000) done(-1);
       else { channel.port1.onmessage = check; channel.port2.postMessage(0); }
     };
     check();`,
    [text, expect],
  );

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (xs) => `median ${median(xs).toFixed(1)} ms (min ${Math.min(...xs).toFixed(1)}, max ${Math.max(...xs).toFixed(1)})`;

test("conversation list figures", async () => {
  const full = [];
  const empty = [];
  for (let round = 0; round < ROUNDS; round++) {
    full.push(await keystroke("z", "Zed"));
    empty.push(await keystroke("none", ""));
    full.push(await keystroke("", "Contact"));
    empty.push(await keystroke("none", ""));
  }
  if ([...full, ...empty].includes(-1)) throw new Error("a keystroke's list never showed");
  console.log(`conversation list, ${LOCATIONS} locations x ${PER_LOCATION} conversations, ${full.length} keystrokes each (real app, fake CRM)`);
  console.log(`  keystroke to painted list of ${LOCATIONS * PER_LOCATION}: ${fmt(full)}`);
  console.log(`  keystroke to painted empty list (requests only): ${fmt(empty)}`);
  console.log(`  drawing the list (difference of medians): ${(median(full) - median(empty)).toFixed(1)} ms`);
});
