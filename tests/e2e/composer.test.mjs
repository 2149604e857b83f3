// Replies from the composer: SMS with an attachment, e-mail in its thread,
// internal notes, and drafts across conversations and restarts.
import { test } from "node:test";
import assert from "node:assert/strict";
import { makeHome } from "./lib.mjs";
import { peers, signedIn } from "./inbox-fixture.mjs";
import { clickButton, openConversation, pickFiles, pressCtrlEnter, typeInto, waitForRequests, waitForText, waitUntil } from "./inbox-page.mjs";


test("an SMS reply uploads its attachment, then sends the message with the returned address", async () => {
  const app = await signedIn();
  try {
    await openConversation(app, "Ana Moreno");
    await waitForText(app, "Chars: 0 · Segs: 0");
    await typeInto(app, "Message", "Invoice attached 😀");
    await waitForText(app, "Chars: 19 · Segs: 1");
    await pickFiles(app, [{ name: "invoice.pdf", type: "application/pdf", base64: Buffer.from("%PDF-1.7 test").toString("base64") }]);
    await waitForText(app, "invoice.pdf");
    await clickButton(app, "Send");

    const [send] = await waitForRequests(peers.crm, "POST", "/conversations/messages");
    const [upload] = peers.crm.of("POST", "/conversations/messages/upload");
    assert.ok(upload, "the file was uploaded");
    assert.ok(peers.crm.requests.indexOf(upload) < peers.crm.requests.indexOf(send), "upload before send");
    assert.match(upload.text, /name="fileAttachment"; filename="invoice.pdf"/);
    assert.ok(upload.text.includes("%PDF-1.7 test"), "the file's bytes went up");
    assert.match(upload.text, /name="conversationId"\r\n\r\nconv-ana\r\n/);
    assert.match(upload.text, /name="contactId"\r\n\r\nc-ana\r\n/);
    assert.deepEqual(send.json(), {
      type: "SMS",
      message: "Invoice attached 😀",
      conversationId: "conv-ana",
      contactId: "c-ana",
      fromNumber: "+15550100000",
      attachments: ["https://cdn.example/loc-harbour/invoice.pdf"],
    });
    // Cleared, and the thread loads again.
    await waitUntil(app, "return document.querySelector('[aria-label=\"Message\"]').value === '';");
    await waitForRequests(peers.crm, "GET", "/conversations/conv-ana/messages", 2);
  } finally {
    await app.close();
  }
});

test("an e-mail reply sends escaped html in the thread of the newest e-mail; a note goes to the contact", async () => {
  const app = await signedIn();
  try {
    const before = peers.crm.of("POST", "/conversations/messages").length;
    await openConversation(app, "Ben Ortiz");
    await waitForText(app, "Looks good, one question");
    // E-mail conversations open on Email, with the account's address as sender.
    await waitUntil(app, "return document.querySelector('[aria-label=\"Message\"]')?.placeholder === 'Write a reply…' && !!document.querySelector('input[id$=\"-subject\"]');");
    await typeInto(app, "Subject", "Re: treatment plan");
    await typeInto(app, "Message", 'Yes <b>Tuesday</b> & "Wednesday"\nboth work');
    await pressCtrlEnter(app, "Message");

    const sends = await waitForRequests(peers.crm, "POST", "/conversations/messages", before + 1);
    assert.deepEqual(sends.at(-1).json(), {
      type: "Email",
      message: 'Yes <b>Tuesday</b> & "Wednesday"\nboth work',
      conversationId: "conv-ben",
      contactId: "c-ben",
      subject: "Re: treatment plan",
      html: '<p>Yes &lt;b&gt;Tuesday&lt;/b&gt; &amp; "Wednesday"<br>both work</p>',
      emailTo: "ben@example.com",
      emailFrom: "casey@example.com",
      threadId: "em-new",
    });

    await clickButton(app, "Internal Comment");
    await typeInto(app, "Message", "Prefers e-mail over calls");
    await clickButton(app, "Send");
    const [note] = await waitForRequests(peers.crm, "POST", "/contacts/c-ben/notes");
    assert.deepEqual(note.json(), { body: "Prefers e-mail over calls" });
    assert.equal(peers.crm.of("POST", "/conversations/messages").length, before + 1, "a note sends no message");
  } finally {
    await app.close();
  }
});

test("a draft survives switching conversations and a restart", async () => {
  const profile = makeHome();
  let app = await signedIn(profile);
  try {
    await openConversation(app, "Ana Moreno");
    await waitForText(app, "Can you send the invoice?");
    await typeInto(app, "Message", "Half-written answer");
    await openConversation(app, "Ben Ortiz");
    await waitUntil(app, "return document.querySelector('[aria-label=\"Message\"]').value === '';");
    await openConversation(app, "Ana Moreno");
    await waitUntil(app, "return document.querySelector('[aria-label=\"Message\"]').value === 'Half-written answer';");
    // Leaving it again is what writes it.
    await openConversation(app, "Ben Ortiz");
    assert.deepEqual(
      JSON.parse(await app.exec("return localStorage.getItem('kestrovane.draft.conv-ana');")),
      { body: "Half-written answer", subject: "" },
    );
  } finally {
    await app.close();
  }

  app = await signedIn(profile, { keepToken: true });
  try {
    await openConversation(app, "Ana Moreno");
    await waitUntil(app, "return document.querySelector('[aria-label=\"Message\"]')?.value === 'Half-written answer';");
  } finally {
    await app.close();
  }
});

