// The setup hook opens the memory database in the data folder: the AI
// commands answer from it in the real app, and what they store survives a
// restart in "ai-memory.sqlite3" (0600, in a 0700 folder).
import { test } from "node:test";
import assert from "node:assert/strict";
import { statSync } from "node:fs";
import { join } from "node:path";
import { makeHome, startApp } from "./lib.mjs";

test("the memory database is opened at start-up and kept across restarts", async () => {
  const profile = makeHome();
  let app = await startApp(profile);
  try {
    assert.deepEqual(await app.invoke("ai_set_settings", { provider: "ollama", model: "m1", memoryEnabled: true }), {
      ok: null,
    });
    assert.deepEqual(
      await app.invoke("ai_update_contact_memory", { locationId: "L1", contactId: "C1", content: "Prefers e-mail." }),
      { ok: null },
    );
  } finally {
    await app.close();
  }
  const dir = join(profile.dirs.XDG_DATA_HOME, "cc.quarnfeld.KestrovaneDezar");
  assert.equal(statSync(dir).mode & 0o777, 0o700);
  assert.equal(statSync(join(dir, "ai-memory.sqlite3")).mode & 0o777, 0o600);

  app = await startApp(profile);
  try {
    const settings = await app.invoke("ai_get_settings");
    assert.deepEqual(settings, { ok: { provider: "ollama", model: "m1", memoryEnabled: true } });
    const memory = await app.invoke("ai_get_contact_memory", { locationId: "L1", contactId: "C1" });
    assert.equal(memory.ok.content, "Prefers e-mail.");
  } finally {
    await app.close();
  }
});
