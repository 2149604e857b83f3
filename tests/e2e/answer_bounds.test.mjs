// Answers within the body's bound that would cost far more once read or
// handed back: a message of a few bytes becomes a record of a kilobyte and a
// result of hundreds of bytes. The real app refuses them as too large and
// keeps answering.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { startApp } from "./lib.mjs";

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

// One loopback peer: `answer(req)` gives [status, body text].
function serve(answer) {
  const server = createServer((req, res) => {
    req.resume();
    req.on("end", () => {
      const [status, body] = answer(req);
      res.writeHead(status, { "content-type": "application/json" });
      res.end(body);
    });
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => resolve({ server, url: `http://127.0.0.1:${server.address().port}` })),
  );
}

let account, crm, app;

before(async () => {
  account = await serve((req) => {
    const token = req.url.match(/^\/api\/locations\/([^/]+)\/token$/);
    if (token && req.headers.authorization === `Bearer ${SESSION}`)
      return [200, JSON.stringify({ accessToken: `crm-${token[1]}`, expiresAt: Date.now() + 3600_000 })];
    return [404, '{"message":"no route"}'];
  });
  crm = await serve((req) => {
    const thread = req.url.match(/^\/conversations\/([^/?]+)\/messages/);
    if (thread && threads[thread[1]]) return [200, threads[thread[1]]];
    return [404, '{"message":"no route"}'];
  });
  app = await startApp(undefined, { KESTROVANE_ACCOUNT_URL: account.url, KESTROVANE_CRM_URL: crm.url });
  assert.deepEqual(await app.invoke("restore_session", { token: SESSION }), { ok: null });
});

after(async () => {
  await app?.close();
  for (const peer of [account, crm]) peer?.server.closeAllConnections();
  await Promise.all([account, crm].map((p) => p && new Promise((r) => p.server.close(r))));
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
