// A first message to a contact found by search.
import { test } from "node:test";
import assert from "node:assert/strict";
import { peers, signedIn } from "./inbox-fixture.mjs";
import { clickButton, typeInto, waitForRequests, waitForText, waitUntil } from "./inbox-page.mjs";

test("a new message to a searched contact is sent to that contact and closes the dialog", async () => {
  const app = await signedIn();
  try {
    await clickButton(app, "New Message");
    await typeInto(app, "Search contacts", "Dana");
    await clickButton(app, "DADana Kimdana@example.com");
    await waitForText(app, "To: Dana Kim");
    await typeInto(app, "Message", "Welcome to Harbour Street!");
    const before = peers.crm.of("POST", "/conversations/messages").length;
    await clickButton(app, "Send");
    const sends = await waitForRequests(peers.crm, "POST", "/conversations/messages", before + 1);
    assert.deepEqual(sends.at(-1).json(), {
      type: "SMS",
      message: "Welcome to Harbour Street!",
      contactId: "c-dana",
      fromNumber: "+15550100000",
      toNumber: "+15550109999",
    });
    const search = peers.crm.of("POST", "/contacts/search").at(-1).json();
    assert.deepEqual(search, { locationId: "loc-harbour", query: "Dana", pageLimit: 20 });
    await waitUntil(app, "return !document.querySelector('[role=dialog]');", [], "the dialog to close");
  } finally {
    await app.close();
  }
});

