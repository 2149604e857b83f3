// Answers that arrive long after their call: a CRM that takes 20 s for every
// search. Each late answer must reach the page and leave the app running.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { sleep, startWithPeers } from "./lib.mjs";

const SESSION = "e2e-late-session";
const LATE_MS = 20_000;

let app;
let searches = 0;

before(async () => {
  app = await startWithPeers(SESSION, async (req) => {
    if (!req.url.startsWith("/conversations/search")) return [404, '{"message":"no route"}'];
    searches += 1;
    const n = searches;
    await sleep(LATE_MS);
    return [200, JSON.stringify({ conversations: [{ id: `late-${n}`, locationId: "loc-1" }], total: 1 })];
  });
});

after(() => app?.closeWithPeers());

test("sequential commands answered 20 s late each reach the page, and the app keeps answering", async () => {
  for (let round = 1; round <= 4; round++) {
    const t0 = Date.now();
    let answer;
    const late = app.invoke("search_conversations", { locationId: "loc-1" }).then((a) => (answer = a));
    // Meanwhile the page keeps calling, as the inbox does, and is answered at once.
    while (answer === undefined) {
      assert.deepEqual(await app.invoke("plugin:app|version"), { ok: "1.1.0" });
      await Promise.race([late, sleep(3000)]);
    }
    assert.ok(Date.now() - t0 >= LATE_MS - 500, `round ${round} came back late`);
    assert.equal(answer.ok?.conversations?.[0]?.id, `late-${round}`, JSON.stringify(answer));
  }
  assert.deepEqual(await app.invoke("get_auth_state"), { ok: { signedIn: true } });
});
