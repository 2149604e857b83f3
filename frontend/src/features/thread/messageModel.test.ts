import { describe, expect, it } from "vitest";
import { message } from "@/test/records";
import { chatHistory, emailPreviewText, isEmail, isVoicemail, nameInitials, rawMessageType } from "./messageModel";

describe("raw type and kind of a message", () => {
  it.each([
    // messageType, type, contentType -> raw type, voicemail, email
    ["TYPE_EMAIL", 3, "text/html", "TYPE_EMAIL", false, true],
    ["", 3, "text/plain", "3", false, false],
    [null, 0, null, "0", false, false],
    [null, null, "text/email", "text/email", false, true],
    [null, null, null, null, false, false],
    ["TYPE_VOICEMAIL", null, null, "TYPE_VOICEMAIL", true, false],
    ["VoiceMail_Email", null, null, "VoiceMail_Email", true, false],
  ])("%s / %s / %s", (messageType, type, contentType, raw, voicemail, email) => {
    const m = message({ id: "m", messageType, type, contentType });
    expect(rawMessageType(m)).toBe(raw);
    expect(isVoicemail(m)).toBe(voicemail);
    expect(isEmail(m)).toBe(email);
  });
});

describe("emailPreviewText", () => {
  it.each([
    [{ body: null }, null],
    [{ body: "" }, null],
    [{ body: "  Hello there  " }, "Hello there"],
    [{ body: "<p>Hi</p><br>you", html: "<p>Hi</p>" }, "Hi  you"],
    [{ body: "<p>Hi</p>", contentType: "text/html" }, "Hi"],
    [{ body: "<p>Hi</p>", contentType: "text/HTML" }, "<p>Hi</p>"], // the html test is case-sensitive
    [{ body: "a <> b", contentType: "text/html" }, "a <> b"], // an empty tag is no tag
    [{ body: "Read [https://x.example/a?b] now [http://y] [ftp://z]" }, "Read  now  [ftp://z]"],
    [{ body: "<img src=x>[https://only.example]", contentType: "html" }, null],
  ])("%o gives %s", (fields, preview) => {
    expect(emailPreviewText(message({ id: "m", ...fields }))).toBe(preview);
  });
});

describe("nameInitials", () => {
  it.each([
    ["Unknown contact", "UC"],
    ["ada lovelace byron", "AL"],
    ["Cher", "C"],
    ["  two  blanks ", "TB"],
    ["+15550100", "+"],
    ["", ""],
  ])("%s gives %s", (name, initials) => {
    expect(nameInitials(name)).toBe(initials);
  });
});

it("chatHistory makes inbound turns the user's and every other the assistant's", () => {
  const history = chatHistory([
    message({ id: "1", direction: "inbound", body: "Hi" }),
    message({ id: "2", direction: "outbound", body: "Hello" }),
    message({ id: "3", direction: null, body: null }),
  ]);
  expect(history).toEqual([
    { role: "user", content: "Hi" },
    { role: "assistant", content: "Hello" },
    { role: "assistant", content: "" },
  ]);
});
