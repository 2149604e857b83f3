// Settings: signing out.
import { test } from "node:test";
import assert from "node:assert/strict";
import { makeHome, startApp } from "./lib.mjs";
import { peers, signedIn } from "./inbox-fixture.mjs";
import { clickButton, waitForText } from "./inbox-page.mjs";

test("Sign Out returns to the landing page, also after a restart", async () => {
  const profile = makeHome();
  let app = await signedIn(profile);
  try {
    await clickButton(app, "Settings");
    await waitForText(app, "casey@example.com");
    await clickButton(app, "Sign Out");
    await waitForText(app, "Connect Your Agency");
    assert.ok(peers.account.of("POST", "/auth/signout").length >= 1);
    assert.deepEqual(await app.invoke("load_session_token"), { ok: null });
  } finally {
    await app.close();
  }
  app = await startApp(profile);
  try {
    await waitForText(app, "Connect Your Agency");
  } finally {
    await app.close();
  }
});
