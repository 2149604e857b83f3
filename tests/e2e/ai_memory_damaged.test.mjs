// A memory database that cannot be used does not keep the user from the
// inbox: the app starts, the file is left exactly as it was, and the AI
// commands and the AI panel answer the database error.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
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

test("clearing a garbage memory file moves it aside, kept, and the memory works again", async () => {
  const profile = makeHome();
  mkdirSync(dataDir(profile), { recursive: true, mode: 0o700 });
  const garbage = Buffer.from(Array.from({ length: 6000 }, (_, i) => (i * 7919) % 251));
  writeFileSync(join(dataDir(profile), "ai-memory.sqlite3"), garbage, { mode: 0o600 });

  const app = await startApp(profile);
  const memory = { locationId: "loc-harbour", contactId: "c-ana" };
  try {
    assert.deepEqual(await app.invoke("ai_get_settings"), { err: BROKEN });
    assert.deepEqual(await app.invoke("ai_clear_all_memory"), { ok: null });
    assert.deepEqual(await app.invoke("ai_update_contact_memory", { ...memory, content: "Prefers mornings" }), { ok: null });
    assert.equal((await app.invoke("ai_get_contact_memory", memory)).ok?.content, "Prefers mornings");
    assert.deepEqual(await app.invoke("ai_set_settings", { model: "m1" }), { ok: null });
  } finally {
    await app.close();
  }
  const aside = readdirSync(dataDir(profile)).filter((name) => name.startsWith("ai-memory.sqlite3.damaged-"));
  assert.equal(aside.length, 1, readdirSync(dataDir(profile)).join(", "));
  assert.match(aside[0], /^ai-memory\.sqlite3\.damaged-\d{8}T\d{6}Z$/);
  assert.ok(readFileSync(join(dataDir(profile), aside[0])).equals(garbage), "the damaged file's bytes are kept");

  // The new file is the store at the next start.
  const again = await startApp(profile);
  try {
    assert.equal((await again.invoke("ai_get_contact_memory", memory)).ok?.content, "Prefers mornings");
  } finally {
    await again.close();
  }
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
