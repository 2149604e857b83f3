// A memory database that cannot be used does not keep the user from the
// inbox: the app starts, the file is left exactly as it was, and the AI
// commands and the AI panel answer the database error.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeHome, startApp } from "./lib.mjs";
import { signedIn } from "./inbox-fixture.mjs";
import { clickButton, openConversation, waitUntil } from "./inbox-page.mjs";

const dataDir = (profile) => join(profile.dirs.XDG_DATA_HOME, "cc.quarnfeld.KestrovaneDezar");
const BROKEN = "Local database error: file is not a database";

test("a garbage memory file: the inbox starts, the file is kept, the AI panel shows the database error", async () => {
  const profile = makeHome();
  mkdirSync(dataDir(profile), { recursive: true, mode: 0o700 });
  const file = join(dataDir(profile), "ai-memory.sqlite3");
  const garbage = Buffer.from(Array.from({ length: 6000 }, (_, i) => (i * 7919) % 251));
  writeFileSync(file, garbage, { mode: 0o600 });

  const app = await signedIn(profile);
  try {
    assert.deepEqual(await app.invoke("ai_get_settings"), { err: BROKEN });
    assert.deepEqual(await app.invoke("ai_get_contact_memory", { locationId: "loc-harbour", contactId: "c-ana" }), {
      err: BROKEN,
    });

    await openConversation(app, "Ana Moreno");
    await clickButton(app, "AI Assistant");
    // Both the summary and the contact memory say why they cannot work.
    const sections = await waitUntil(
      app,
      `const panel = document.querySelector('aside[aria-label="AI Assistant"]');
       if (!panel) return null;
       const texts = ["Summary", "Contact memory"].map(
         (name) => panel.querySelector('section[aria-label="' + name + '"] .text-destructive')?.textContent ?? null);
       return texts.every((t) => t !== null) ? texts : null;`,
      [],
      "the AI panel's errors",
    );
    assert.deepEqual(sections, [BROKEN, BROKEN]);
  } finally {
    await app.close();
  }
  assert.ok(readFileSync(file).equals(garbage), "the file's bytes are unchanged");
});

test("a folder where the memory file should be: the app starts and the AI commands say why", async () => {
  const profile = makeHome();
  const blocked = join(dataDir(profile), "ai-memory.sqlite3");
  mkdirSync(blocked, { recursive: true });
  const app = await startApp(profile);
  try {
    assert.equal(await app.title(), "Kestrovane Zidad");
    assert.deepEqual(await app.invoke("ai_set_settings", { model: "m1" }), {
      err: `Local database error: unable to open database file: ${blocked}`,
    });
  } finally {
    await app.close();
  }
});
