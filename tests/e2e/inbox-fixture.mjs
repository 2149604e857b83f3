// The inbox every end-to-end test of the writing screens starts from: one
// location with an SMS and an e-mail conversation, a contact to search for,
// one sending number, and a local Ollama, all on loopback.
import { after, before } from "node:test";
import assert from "node:assert/strict";
import { makeHome, startApp } from "./lib.mjs";
import { accountServer, crmServer, ollamaServer, SESSION_TOKEN } from "./inbox-peers.mjs";
import { waitForText } from "./inbox-page.mjs";

export const AI_REPLY = "Happy to help, see you Tuesday.";

const LOCATION = { locationId: "loc-harbour", locationName: "Harbour Street Dental" };

const conversation = (fields) => ({
  locationId: LOCATION.locationId,
  unreadCount: 0,
  lastMessageDate: 1765866400000,
  lastMessageType: "TYPE_SMS",
  lastMessageDirection: "inbound",
  starred: false,
  ...fields,
});

const CONVERSATIONS = [
  conversation({
    id: "conv-ana",
    contactId: "c-ana",
    type: "TYPE_PHONE",
    fullName: "Ana Moreno",
    contactName: "Ana Moreno",
    phone: "+15550101001",
    email: "ana@example.com",
    lastMessageBody: "Can you send the invoice?",
  }),
  conversation({
    id: "conv-ben",
    contactId: "c-ben",
    type: "TYPE_EMAIL",
    fullName: "Ben Ortiz",
    contactName: "Ben Ortiz",
    email: "ben@example.com",
    lastMessageType: "TYPE_EMAIL",
    lastMessageBody: "Re: treatment plan",
  }),
];

// Newest first, as the CRM sends them.
const MESSAGES = {
  "conv-ana": [
    { id: "a1", conversationId: "conv-ana", type: 2, body: "Can you send the invoice?", direction: "inbound", dateAdded: "2025-12-16T06:00:00.000Z", messageType: "TYPE_SMS" },
  ],
  "conv-ben": [
    { id: "b2", conversationId: "conv-ben", type: 3, body: "Looks good, one question", direction: "inbound", dateAdded: "2025-12-16T05:00:00.000Z", messageType: "TYPE_EMAIL", emailMessageId: "em-new" },
    { id: "b1", conversationId: "conv-ben", type: 3, body: "Plan attached", direction: "outbound", dateAdded: "2025-12-15T09:00:00.000Z", messageType: "TYPE_EMAIL", emailMessageId: "em-old" },
  ],
};

const CONTACTS = [{ id: "c-dana", name: "Dana Kim", phone: "+15550109999", email: "dana@example.com" }];
const NUMBERS = { [LOCATION.locationId]: [{ sid: "PN1", phoneNumber: "+15550100000", friendlyName: "Front desk" }] };

export const peers = {};

before(async () => {
  peers.account = await accountServer({ locations: [LOCATION] });
  peers.crm = await crmServer({ conversations: CONVERSATIONS, messages: MESSAGES, contacts: CONTACTS, phoneNumbers: NUMBERS });
  peers.ollama = await ollamaServer({ models: ["llama3.2"], reply: AI_REPLY });
  process.env.KESTROVANE_ACCOUNT_URL = peers.account.url;
  process.env.KESTROVANE_CRM_URL = peers.crm.url;
  process.env.KZ_AI_OLLAMA_URL = peers.ollama.url;
  // Nothing listens here: LM Studio counts as not running.
  process.env.KZ_AI_LMSTUDIO_URL = "http://127.0.0.1:9/v1";
});

after(async () => {
  await Promise.all([peers.account.close(), peers.crm.close(), peers.ollama.close()]);
});

/** Starts the app signed in (the kept token is restored at start) and waits for the inbox. */
export async function signedIn(profile = makeHome(), { keepToken = false } = {}) {
  const app = await startApp(profile);
  if (!keepToken) {
    assert.deepEqual(await app.invoke("save_session_token", { token: SESSION_TOKEN }), { ok: null });
    await app.exec("location.reload();");
  }
  await waitForText(app, "Select a conversation to read it");
  return app;
}

