// A busy or dead CRM must not hold up the rest of the app: a thousand
// searches pending on a slow CRM are all answered in time, while the page's
// local commands and a click's own CRM call answer at once; searches to a
// CRM that never answers hold no local command; the app's threads stay
// bounded throughout.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { sleep, startWithCrm } from "./lib.mjs";

const SESSION = "e2e-busy-session";
const SLOW_MS = 4000;
const LOCATIONS = 200;
const QUERIES = ["a", "an", "ann", "anna", "annab"]; // five keystrokes over every location
const SEARCHES = LOCATIONS * QUERIES.length;
const ALL_ANSWERED_MS = 45_000;
const LOCAL_MS = 100;
const CLICK_MS = 1000;
// The newest keystroke's run is the one the user waits for: it starts ahead of
// the older runs still queued, so it needs a few CRM round trips, not the
// whole backlog (every queued search in order would be about 8 of them).
const NEWEST_RUN_MS = 4 * SLOW_MS;
// One thread per pending call would be over a thousand; a bounded app stays far below.
const MAX_THREADS = 400;

// A page of a few conversations that names the search it answers.
function searchPage(location, query) {
  const conversations = Array.from({ length: 5 }, (_, i) => ({
    id: `${location}:${query}:${i}`,
    locationId: location,
    contactId: `contact-${i}`,
    fullName: `Contact ${i} of ${location}`,
    lastMessageBody: `last message ${i} `.repeat(8),
    lastMessageDate: 1_700_000_000_000 + i,
    unreadCount: i,
  }));
  return { conversations, total: conversations.length };
}

let peers, app, pid;
const seen = { slow: 0, dead: 0 };

before(async () => {
  peers = await startWithCrm(
    (req, answer) => {
      const url = new URL(req.url, "http://crm");
      const location = url.searchParams.get("locationId") ?? "";
      if (url.pathname === "/conversations/search" && location.startsWith("dead-")) {
        seen.dead += 1;
        return; // never answered
      }
      if (url.pathname === "/conversations/search") {
        seen.slow += 1;
        setTimeout(() => answer(200, searchPage(location, url.searchParams.get("query"))), SLOW_MS);
        return;
      }
      const thread = url.pathname.match(/^\/conversations\/([^/]+)\/messages$/);
      if (thread) {
        return answer(200, {
          messages: { lastMessageId: null, nextPage: false, messages: [{ id: `${thread[1]}-m1`, body: "hello" }] },
        });
      }
      answer(404, { message: "no route" });
    },
    SESSION,
    { backlog: 1024 },
  );
  app = peers.app;
  pid = app.pid;
  assert.ok(pid, "the app's process was found");
});

after(async () => {
  await peers?.stop();
});

function threads() {
  return Number(readFileSync(`/proc/${pid}/status`, "utf8").match(/^Threads:\s+(\d+)/m)[1]);
}

// Starts searches from the page without waiting for them; their answers
// collect in window[slot] as {key, ok | err, ms}.
function startSearches(slot, calls) {
  return app.exec(
    `const [slot, calls] = arguments;
     const t0 = performance.now();
     window[slot] = [];
     for (const args of calls) {
       const key = args.locationId + ":" + args.query;
       window.__kestrovane.invoke("search_conversations", args).then(
         (ok) => window[slot].push({ key, ok, ms: performance.now() - t0 }),
         (err) => window[slot].push({ key, err: String(err), ms: performance.now() - t0 }),
       );
     }
     return calls.length;`,
    [slot, calls],
  );
}

// Times commands from inside the page, one after another; a call that takes
// longer than `limitMs` is reported as {late: true} rather than waited for.
function timeCalls(calls, limitMs = 5000) {
  return app.execAsync(
    `const [calls, limit] = arguments;
     const done = arguments[arguments.length - 1];
     (async () => {
       const out = [];
       for (const [cmd, args] of calls) {
         const t0 = performance.now();
         const answer = await Promise.race([
           window.__kestrovane.invoke(cmd, args).then((ok) => ({ ok }), (err) => ({ err: String(err) })),
           new Promise((r) => setTimeout(() => r({ late: true }), limit)),
         ]);
         out.push({ cmd, ms: performance.now() - t0, ...answer });
       }
       return out;
     })().then(done);`,
    [calls, limitMs],
  );
}

const LOCAL_CALLS = [
  ["get_auth_state", {}],
  ["ai_get_settings", {}],
  ["ai_get_contact_memory", { locationId: "loc-1", contactId: "contact-1" }],
  ["invalidate_token", { locationId: "loc-unused" }],
];
const CLICK = ["get_messages", { locationId: "loc-7", conversationId: "conv-clicked" }];

const slowestSeen = {};

function checkQuick(results) {
  for (const r of results) {
    slowestSeen[r.cmd] = Math.max(slowestSeen[r.cmd] ?? 0, r.ms);
    assert.ok(!r.late && r.err === undefined, `${r.cmd} answered: ${JSON.stringify(r)}`);
    const limit = r.cmd === CLICK[0] ? CLICK_MS : LOCAL_MS;
    assert.ok(r.ms < limit, `${r.cmd} answered in ${r.ms.toFixed(1)} ms (limit ${limit} ms)`);
  }
  const click = results.find((r) => r.cmd === CLICK[0]);
  if (click) assert.equal(click.ok.messages.messages[0].id, "conv-clicked-m1");
}

test("a thousand searches on a slow CRM are all answered while local commands and a click answer at once", async () => {
  const idle = threads();
  let peak = idle;
  let slowest = 0;
  let newestRun = 0;
  const sampler = setInterval(() => (peak = Math.max(peak, threads())), 100);
  try {
    const calls = [];
    for (const query of QUERIES)
      for (let l = 0; l < LOCATIONS; l++) calls.push({ locationId: `loc-${l}`, query, limit: 50 });
    const t0 = Date.now();
    assert.equal(await startSearches("__slow", calls), SEARCHES);

    let answered = 0;
    let probes = 0;
    while (answered < SEARCHES && Date.now() - t0 < ALL_ANSWERED_MS + 10_000) {
      await sleep(1000);
      // Probes only while most searches are still pending behind the CRM.
      if (answered < SEARCHES / 2) {
        checkQuick(await timeCalls([...LOCAL_CALLS, CLICK]));
        probes += 1;
      }
      answered = await app.exec("return window.__slow.length;");
    }
    assert.ok(probes >= 3, `probed ${probes} times while searches were pending`);
    const answers = await app.exec("return window.__slow;");
    assert.equal(answers.length, SEARCHES, `${answers.length} of ${SEARCHES} searches answered`);
    slowest = Math.max(...answers.map((a) => a.ms));
    assert.ok(slowest < ALL_ANSWERED_MS, `the last search was answered after ${(slowest / 1000).toFixed(1)} s`);
    // Each search got its own answer, whole.
    const keys = new Set();
    for (const a of answers) {
      assert.equal(a.err, undefined, JSON.stringify(a));
      const [location, query] = a.key.split(":");
      assert.deepEqual(
        a.ok.conversations.map((c) => c.id),
        searchPage(location, query).conversations.map((c) => c.id),
      );
      keys.add(a.key);
    }
    assert.equal(keys.size, SEARCHES);
    assert.equal(seen.slow, SEARCHES);
    const newest = QUERIES[QUERIES.length - 1];
    newestRun = Math.max(...answers.filter((a) => a.key.endsWith(`:${newest}`)).map((a) => a.ms));
    assert.ok(newestRun < NEWEST_RUN_MS, `the newest run was answered after ${(newestRun / 1000).toFixed(1)} s`);
  } finally {
    clearInterval(sampler);
  }
  assert.ok(peak <= MAX_THREADS, `the app peaked at ${peak} threads`);
  console.log(
    `threads: ${idle} before, peak ${peak} with ${SEARCHES} searches pending; the last answered after ${slowest.toFixed(0)} ms, ` +
      `the newest run after ${newestRun.toFixed(0)} ms`,
  );
});

test("searches to a CRM that never answers hold no local command and no click", async () => {
  const calls = Array.from({ length: 200 }, (_, l) => ({ locationId: `dead-${l}`, query: "x", limit: 50 }));
  assert.equal(await startSearches("__dead", calls), calls.length);
  // Wait until the CRM holds every search the app sends it at once.
  const end = Date.now() + 10_000;
  let last = -1;
  while (Date.now() < end && (seen.dead === 0 || seen.dead !== last)) {
    last = seen.dead;
    await sleep(500);
  }
  assert.ok(seen.dead > 0, "the searches reached the CRM");
  for (let round = 0; round < 3; round++) {
    checkQuick(await timeCalls([...LOCAL_CALLS, CLICK]));
    await sleep(300);
  }
  assert.equal(await app.exec("return window.__dead.length;"), 0, "the dead CRM answered nothing");
  assert.ok(threads() <= MAX_THREADS, `the app runs ${threads()} threads`);
  console.log(`slowest answers while the CRM was busy or dead (ms): ${JSON.stringify(slowestSeen)}`);
});
