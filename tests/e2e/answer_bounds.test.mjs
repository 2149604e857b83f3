// Answers within the body's bound that would cost far more once read or
// handed back: a message of a few bytes becomes a record of a kilobyte and a
// result of hundreds of bytes. The real app refuses them as too large and
// keeps answering.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { startWithCrm } from "./lib.mjs";

const SESSION = "e2e-bounds-session";

// Messages of nothing but an id: `{"id":"m"}` repeated.
const minimalMessages = (count) => `{"messages":{"messages":[${Array(count).fill('{"id":"m"}').join(",")}]}}`;

const threads = {
  // 10 MB: over a million records of a kilobyte each, were it read whole.
  "c-ten-megabytes": minimalMessages(900_000),
  // 2.3 MB: read within the budget, but every key written back passes 64 MiB.
  "c-wide": minimalMessages(210_000),
  "c-small": minimalMessages(2),
};

let peers, app;

before(async () => {
  peers = await startWithCrm((req, answer) => {
    const thread = req.url.match(/^\/conversations\/([^/?]+)\/messages/);
    if (thread && threads[thread[1]]) return answer(200, threads[thread[1]]);
    answer(404, { message: "no route" });
  }, SESSION);
  app = peers.app;
});

after(async () => {
  await peers?.stop();
});

test("answers that would grow past the bounds end in the size error, and the app keeps answering", async () => {
  const cases = [
    ["c-ten-megabytes", "the answer is too large: reading it would take more than 256 MiB"],
    ["c-wide", "the answer is too large: its result would be larger than 64 MiB"],
  ];
  for (const [conversationId, err] of cases) {
    assert.deepEqual(await app.invoke("get_messages", { locationId: "loc-1", conversationId }), { err }, conversationId);
    assert.deepEqual(await app.invoke("plugin:app|version"), { ok: "1.1.0" });
  }
  const small = await app.invoke("get_messages", { locationId: "loc-1", conversationId: "c-small" });
  assert.deepEqual(small.ok?.messages?.messages?.map((m) => m.id), ["m", "m"], JSON.stringify(small).slice(0, 200));
  assert.deepEqual(await app.invoke("get_auth_state"), { ok: { signedIn: true } });
});
