// A contact as the CRM documents it, with its further e-mail addresses and
// phone numbers as bare texts: the contact panel shows it and New Message
// finds it, instead of an error or no contact at all.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { makeHome, startApp } from "./lib.mjs";
import { accountServer, crmServer, SESSION_TOKEN } from "./inbox-peers.mjs";
import { clickButton, openConversation, typeInto, waitForText, waitUntil } from "./inbox-page.mjs";

const LOCATION = { locationId: "loc-harbour", locationName: "Harbour Street Dental" };

const DANA = {
  id: "c-dana",
  name: "Dana Kim",
  firstName: "Dana",
  lastName: "Kim",
  email: "dana@example.com",
  phone: "+15550109999",
  additionalEmails: ["dana.work@example.com", "kim@example.org"],
  additionalPhones: ["+15550108888"],
  tags: ["new patient"],
};

const CONVERSATION = {
  id: "conv-dana",
  locationId: LOCATION.locationId,
  contactId: DANA.id,
  type: "TYPE_PHONE",
  fullName: "Dana Kim",
  phone: DANA.phone,
  unreadCount: 0,
  lastMessageBody: "See you Tuesday",
  lastMessageType: "TYPE_SMS",
  lastMessageDate: 1765866400000,
};

const MESSAGES = {
  "conv-dana": [
    { id: "d1", conversationId: "conv-dana", type: 2, body: "See you Tuesday", direction: "inbound", dateAdded: "2025-12-16T06:00:00.000Z", messageType: "TYPE_SMS" },
  ],
};

const peers = {};

before(async () => {
  peers.account = await accountServer({ locations: [LOCATION] });
  peers.crm = await crmServer({ conversations: [CONVERSATION], messages: MESSAGES, contacts: [DANA] });
  process.env.KESTROVANE_ACCOUNT_URL = peers.account.url;
  process.env.KESTROVANE_CRM_URL = peers.crm.url;
  // No local AI server answers: the AI side stays out of the way.
  process.env.KZ_AI_OLLAMA_URL = "http://127.0.0.1:9";
  process.env.KZ_AI_LMSTUDIO_URL = "http://127.0.0.1:9/v1";
});

after(async () => {
  await Promise.all([peers.account.close(), peers.crm.close()]);
});

async function signedIn() {
  const app = await startApp(makeHome());
  assert.deepEqual(await app.invoke("save_session_token", { token: SESSION_TOKEN }), { ok: null });
  await app.exec("location.reload();");
  await waitForText(app, "Select a conversation to read it");
  return app;
}

const panelText = (app) => app.exec(`return document.querySelector('aside[aria-label="Contact"]')?.innerText ?? "";`);

test("the contact panel and New Message read a contact whose further e-mails and phones are texts", async () => {
  const app = await signedIn();
  try {
    // The answer the app receives is the CRM's documented one, texts and all.
    const direct = await app.invoke("get_contact", { locationId: LOCATION.locationId, contactId: DANA.id });
    assert.deepEqual(direct.ok.contact.additionalEmails, [
      { id: null, value: "dana.work@example.com" },
      { id: null, value: "kim@example.org" },
    ]);
    assert.deepEqual(direct.ok.contact.additionalPhones, [{ id: null, value: "+15550108888", fieldKey: null }]);

    await openConversation(app, "Dana Kim");
    await waitForText(app, "See you Tuesday");
    await clickButton(app, "View contact");
    await waitUntil(app, `return document.querySelector('aside[aria-label="Contact"]')?.innerText.includes("dana@example.com");`,
      [], "the contact panel to show the contact");
    const panel = await panelText(app);
    assert.match(panel, /Dana Kim/);
    assert.match(panel, /\+15550109999/);
    assert.match(panel, /new patient/);
    assert.doesNotMatch(panel, /Decoding failure|invalid type/);

    await clickButton(app, "New Message");
    await typeInto(app, "Search contacts", "Dana");
    await clickButton(app, "DADana Kimdana@example.com");
    await waitForText(app, "To: Dana Kim");
    const dialog = await app.exec(`return document.querySelector('[role=dialog]').innerText;`);
    assert.doesNotMatch(dialog, /Decoding failure|invalid type/);
    const search = peers.crm.of("POST", "/contacts/search").at(-1).json();
    assert.deepEqual(search, { locationId: LOCATION.locationId, query: "Dana", pageLimit: 20 });
  } finally {
    await app.close();
  }
});
