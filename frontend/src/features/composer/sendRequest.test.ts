import { describe, expect, it } from "vitest";
import type { GhlMessage } from "@/lib/types";
import {
  buildSendRequest,
  chatHistory,
  defaultChannel,
  newestEmailMessageId,
  offeredChannels,
  type OutgoingMessage,
} from "./sendRequest";

function message(fields: Partial<GhlMessage>): GhlMessage {
  return { id: "m", conversationId: "c1", body: null, direction: null, emailMessageId: null, ...fields } as GhlMessage;
}

describe("channels", () => {
  it.each([
    // type, phone, email, offered, default
    ["TYPE_EMAIL", true, true, ["SMS", "Email", "Internal Note"], "Email"],
    ["TYPE_EMAIL", true, false, ["SMS", "Internal Note"], "SMS"],
    ["TYPE_EMAIL", false, true, ["Email", "Internal Note"], "Email"],
    ["TYPE_PHONE", true, true, ["SMS", "Email", "Internal Note"], "SMS"],
    ["TYPE_PHONE", false, true, ["Email", "Internal Note"], "Email"],
    // Only the exact CRM type counts as e-mail.
    ["type_email", true, true, ["SMS", "Email", "Internal Note"], "SMS"],
    [null, true, true, ["SMS", "Email", "Internal Note"], "SMS"],
    [null, false, false, ["Internal Note"], "Internal Note"],
    ["TYPE_EMAIL", false, false, ["Internal Note"], "Internal Note"],
  ] as const)("type %s, phone %s, e-mail %s", (type, phone, email, offered, chosen) => {
    expect(offeredChannels(phone, email)).toEqual(offered);
    expect(defaultChannel(type, phone, email)).toBe(chosen);
  });
});

const base: OutgoingMessage = {
  channel: "SMS",
  text: " Hi <you>\nthere ",
  conversationId: "c1",
  contactId: "k1",
  subject: "Quote",
  emailTo: "ann@example.com",
  fromEmail: "me@example.com",
  ccShown: true,
  ccText: "a@x.com, b@y.com",
  bccText: "z@z.com",
  threadId: "em-9",
  fromNumber: "+15550001",
  attachments: ["https://files/1.png"],
};

describe("buildSendRequest", () => {
  it("fills an SMS with the text as typed, the sender number and attachments, nothing of e-mail", () => {
    expect(buildSendRequest(base)).toEqual({
      type: "SMS",
      message: " Hi <you>\nthere ",
      conversationId: "c1",
      contactId: "k1",
      fromNumber: "+15550001",
      attachments: ["https://files/1.png"],
    });
  });

  it("fills an e-mail with escaped html, addresses, Cc, Bcc and the thread, nothing of SMS", () => {
    expect(buildSendRequest({ ...base, channel: "Email", toNumber: "+1999" })).toEqual({
      type: "Email",
      message: " Hi <you>\nthere ",
      conversationId: "c1",
      contactId: "k1",
      subject: "Quote",
      html: "<p> Hi &lt;you&gt;<br>there </p>",
      emailTo: "ann@example.com",
      emailFrom: "me@example.com",
      emailCc: ["a@x.com", "b@y.com"],
      emailBcc: ["z@z.com"],
      threadId: "em-9",
      attachments: ["https://files/1.png"],
    });
  });

  it("leaves out what has no value", () => {
    const request = buildSendRequest({
      channel: "Email",
      text: "",
      contactId: null,
      subject: "",
      emailTo: null,
      fromEmail: "",
      ccShown: true,
      ccText: " , ",
      bccText: "",
      threadId: undefined,
      attachments: [],
    });
    expect(request).toEqual({ type: "Email", message: "", html: "<p></p>" });
    // Undefined keys vanish from the JSON the bridge carries.
    expect(JSON.parse(JSON.stringify(request))).toEqual({ type: "Email", message: "", html: "<p></p>" });
  });

  it("sends no Cc or Bcc while they are hidden, whatever was typed", () => {
    const request = buildSendRequest({ ...base, channel: "Email", ccShown: false });
    expect(request.emailCc).toBeUndefined();
    expect(request.emailBcc).toBeUndefined();
  });

  it("carries the contact's number on a new SMS", () => {
    const request = buildSendRequest({ ...base, conversationId: undefined, toNumber: "+1999", attachments: undefined });
    expect(request).toEqual({ type: "SMS", message: base.text, contactId: "k1", fromNumber: "+15550001", toNumber: "+1999" });
  });
});

describe("thread helpers", () => {
  it("finds the newest message with an e-mail id", () => {
    const thread = [
      message({ emailMessageId: "old" }),
      message({ emailMessageId: "new" }),
      message({ emailMessageId: null }),
      message({ emailMessageId: "" }),
    ];
    expect(newestEmailMessageId(thread)).toBe("new");
    expect(newestEmailMessageId([message({})])).toBeUndefined();
    expect(newestEmailMessageId([])).toBeUndefined();
  });

  it("turns the thread into chat turns: inbound as user, everything else as assistant", () => {
    const thread = [
      message({ direction: "inbound", body: "Is it ready?" }),
      message({ direction: "outbound", body: "Tomorrow." }),
      message({ direction: null, body: null }),
    ];
    expect(chatHistory(thread)).toEqual([
      { role: "user", content: "Is it ready?" },
      { role: "assistant", content: "Tomorrow." },
      { role: "assistant", content: "" },
    ]);
  });
});
