// Everyday traffic of every size on one app: conversation-search pages from
// 2 KB to 5 MB one after another, eight at once, a page near the size cap and
// answers long after the page went quiet. Every answer must reach the page
// whole and the app must stay alive.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { sanitizerReports, startWithCrm } from "./lib.mjs";

const SESSION = "e2e-soak-session";
const LATE_MS = 20_000;

// ---- the CRM's pages, each made from its order {bytes, seq, mailTimes} by the fake and by the test ----

const BODIES = [
  "Hi, is the 3 pm slot on Thursday still free? We'd like to bring the whole team.",
  "Grüße aus Köln – die Rechnung Nr. 2024-117 ist angekommen, vielen Dank!",
  "预约已确认，周五上午十点见。",
  'He wrote "best price" \\ see C:\\quotes\\v2 </script><b>not markup</b>',
  "Line one\nLine two\r\n\tindented \u2028 separated 😀 👍🏽",
];
// The start of an e-mail, as the CRM sends it for TYPE_EMAIL conversations.
const mail = (times) => "Dear team, thank you for the quick answer. ".repeat(times);

const id = (seq, i, what) => `${what}${seq.toString(36).padStart(4, "0")}${i.toString(36).padStart(6, "0")}Zq8`;

// One conversation of the search answer, with the keys the live CRM sends.
// mailTimes > 0: every conversation is an e-mail that long.
function conversation(seq, i, mailTimes) {
  const email = mailTimes > 0 || i % 5 === 4;
  const at = 1_734_000_000_000 + seq * 86_400_000 + i * 61_000;
  return {
    id: id(seq, i, "cv"),
    locationId: "loc-1",
    contactId: id(seq, i, "ct"),
    dateAdded: at - 3_600_000,
    dateUpdated: at,
    lastMessageDate: at,
    lastManualMessageDate: at - 60_000,
    lastMessageType: email ? "TYPE_EMAIL" : "TYPE_SMS",
    lastMessageBody: `${email ? mail(mailTimes || 24) : BODIES[i % BODIES.length]} #${seq}.${i}`,
    lastMessageDirection: i % 2 ? "outbound" : "inbound",
    lastOutboundMessageAction: "manual",
    inbox: true,
    starred: i % 7 === 0,
    unreadCount: i % 4,
    assignedTo: "usr0000000000000Kq1",
    followers: ["usr0000000000000Kq1", `usr${seq}x${i}`],
    mentions: [],
    isLastMessageInternalComment: false,
    lastInternalComment: "",
    fullName: `Jördis Example-${i}`,
    contactName: `Jördis Example-${i}`,
    companyName: null,
    email: `jordis.${seq}.${i}@example.test`,
    phone: `+1555${String(i).padStart(7, "0")}`,
    tags: ["lead", "newsletter"],
    type: "TYPE_PHONE",
    scoring: [],
    attributed: null,
    sort: [at],
  };
}

// A search page of at least `bytes` bytes of JSON.
function page({ bytes, seq, mailTimes }) {
  const conversations = [];
  let size = 64;
  while (size < bytes) {
    const c = conversation(seq, conversations.length, mailTimes);
    size += JSON.stringify(c).length + 1;
    conversations.push(c);
  }
  return { conversations, total: conversations.length, traceId: `trace-${seq}` };
}

// The keys the app passes on; the page sees them with the CRM's values.
const KEPT = [
  "id", "locationId", "contactId", "type", "unreadCount", "lastMessageBody", "lastMessageType", "lastMessageDate",
  "lastMessageDirection", "lastOutboundMessageAction", "starred", "inbox", "assignedTo", "fullName", "contactName",
  "phone", "email", "dateUpdated", "dateAdded", "followers", "mentions", "isLastMessageInternalComment",
];
const rowsText = (list) => JSON.stringify(list.map((c) => KEPT.map((k) => c[k])));
const pick = (c) => Object.fromEntries(KEPT.map((k) => [k, c[k]]));

function expected(order) {
  const { conversations, total } = page(order);
  return {
    count: conversations.length,
    total,
    digest: createHash("sha256").update(rowsText(conversations), "utf8").digest("hex"),
    first: pick(conversations[0]),
    last: pick(conversations[conversations.length - 1]),
  };
}

// ---- the page side: the calls of a round, each answer summed up where it arrived ----

// arguments: the calls' arguments, whether they go at once (else one after
// another), the kept keys.
const SEARCH = `
  const [calls, atOnce, kept, done] = arguments;
  const hex = (buf) => Array.from(new Uint8Array(buf), (b) => b.toString(16).padStart(2, "0")).join("");
  async function sum(r) {
    const list = r.conversations;
    const text = JSON.stringify(list.map((c) => kept.map((k) => c[k])));
    const digest = hex(await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text)));
    const pick = (c) => Object.fromEntries(kept.map((k) => [k, c[k]]));
    return { count: list.length, total: r.total, digest, first: pick(list[0]), last: pick(list[list.length - 1]),
             bytes: JSON.stringify(r).length };
  }
  const call = (args) => window.__kestrovane.invoke("search_conversations", args)
    .then(async (r) => ({ ok: await sum(r) }), (err) => ({ err }));
  (async () => {
    if (atOnce) return Promise.all(calls.map(call));
    const answers = [];
    for (const args of calls) answers.push(await call(args));
    return answers;
  })().then(done, (e) => done([{ err: "page: " + String(e) }]));
`;

let peers, app;
let seq = 0;
let answered = 0;

// Makes the searches from the page, at once or one after another; returns
// the size of each answer as the page saw it. An order without a seq gets a
// page of its own.
async function search(orders, { atOnce = false } = {}) {
  const sent = orders.map((order) => ({ late: 0, mailTimes: 0, seq: ++seq, ...order }));
  const calls = sent.map((order) => ({ locationId: "loc-1", query: JSON.stringify(order), limit: 100 }));
  const round = `${sent.length} × ${sent[0].bytes} bytes${atOnce ? " at once" : ""}`;
  const answers = await app.execAsync(SEARCH, [calls, atOnce, KEPT]).catch((e) => {
    throw new Error(`no answer to the round of ${round} (answers before it: ${answered}): ${e.message}`);
  });
  assert.equal(answers.length, calls.length);
  answered += answers.length;
  return answers.map((answer, i) => {
    const what = `answer ${sent[i].seq} of ${sent[i].bytes} bytes`;
    assert.ok(answer.ok, `${what}: ${JSON.stringify(answer).slice(0, 300)}`);
    const { bytes, ...summary } = answer.ok;
    assert.deepEqual(summary, expected(sent[i]), what);
    return bytes;
  });
}

async function assertAlive() {
  assert.deepEqual(await app.invoke("plugin:app|version"), { ok: "1.1.0" });
  assert.ok(app.alive(), "the app's process is running");
}

before(async () => {
  peers = await startWithCrm((req, answer) => {
    const url = new URL(req.url, "http://crm");
    if (url.pathname !== "/conversations/search") return answer(404, { message: "no route" });
    // The search text says what to answer.
    let order = null;
    try {
      order = JSON.parse(url.searchParams.get("query"));
    } catch {
      // not one of the test's searches
    }
    if (!order?.bytes) return answer(400, { message: "not a soak search" });
    const body = page(order);
    setTimeout(() => answer(200, body), order.late);
  }, SESSION);
  app = peers.app;
});

after(async () => {
  await peers?.stop();
});

test("answers from 2 KB to 5 MB, one after another, reach the page whole", async () => {
  const rounds = [[2_000, 25], [20_000, 25], [50_000, 25], [100_000, 25], [1_000_000, 5], [5_000_000, 3]];
  for (const [bytes, times] of rounds) {
    // The same list again and again, as the inbox refreshes it.
    await search(Array(times).fill({ bytes, seq: ++seq }));
    await assertAlive();
  }
});

test("eight answers of 100 KB at once, forty times, reach the page whole", async () => {
  // Eight lists of their own, refreshed together.
  const lists = Array.from({ length: 8 }, () => ({ bytes: 100_000, seq: ++seq }));
  for (let round = 0; round < 40; round++) await search(lists, { atOnce: true });
  await assertAlive();
});

test("an answer of 60 MB reaches the page whole", async () => {
  // Long e-mails, so that nearly all of the CRM's 65 MB reach the page.
  const [bytes] = await search([{ bytes: 65_000_000, mailTimes: 90 }]);
  assert.ok(bytes > 60_000_000, `the page got ${bytes} bytes`);
  await assertAlive();
});

test("answers 20 s late, after the page went quiet, reach the page whole", async () => {
  const t0 = Date.now();
  await search(Array(3).fill({ bytes: 50_000, late: LATE_MS }), { atOnce: true });
  assert.ok(Date.now() - t0 >= LATE_MS - 500, "the answers came late");
  await assertAlive();
});

test("the app ends without a sanitizer report", { skip: !process.env.KZ_SANITIZED }, async () => {
  await app.close();
  const reports = sanitizerReports();
  assert.equal(reports.length, 0, reports.join("\n"));
});
