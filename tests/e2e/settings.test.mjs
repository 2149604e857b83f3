// Settings: the AI provider and model, then an AI draft in the composer;
// signing out.
import { test } from "node:test";
import assert from "node:assert/strict";
import { makeHome, startApp } from "./lib.mjs";
import { AI_REPLY, peers, signedIn } from "./inbox-fixture.mjs";
import { clickButton, openConversation, waitForText, waitUntil } from "./inbox-page.mjs";

test("saving the AI provider and model makes the composer offer Generate draft", async () => {
  const app = await signedIn();
  try {
    await clickButton(app, "Settings");
    await clickButton(app, "AI Assistant");
    await waitUntil(app, "return document.querySelector('[aria-label=\"Model\"]')?.value === 'llama3.2';");
    await waitUntil(
      app,
      "return [...document.querySelectorAll('[role=group][aria-label=Provider] button')].map((b) => b.textContent + ':' + b.getAttribute('aria-pressed')).join() === 'Ollama:true';",
    );
    await clickButton(app, "Save");
    await waitForText(app, "Saved.");
    await clickButton(app, "Close");
    await waitUntil(app, "return !document.querySelector('[role=dialog]');", [], "Settings to close");
    assert.deepEqual(await app.invoke("ai_get_settings"), { ok: { provider: "ollama", model: "llama3.2", memoryEnabled: true } });

    await openConversation(app, "Ana Moreno");
    await waitForText(app, "Can you send the invoice?");
    await clickButton(app, "Generate draft");
    await waitUntil(app, "return document.querySelector('[aria-label=\"Message\"]').value === arguments[0];", [AI_REPLY]);
    const [chat] = peers.ollama.of("POST", "/api/chat");
    const body = chat.json();
    assert.equal(body.model, "llama3.2");
    assert.ok(body.messages.some((m) => m.role === "user" && m.content.includes("Can you send the invoice?")));
  } finally {
    await app.close();
  }
});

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
