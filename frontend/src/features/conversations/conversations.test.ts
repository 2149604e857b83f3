import { describe, expect, it } from "vitest";
import type { GhlConversation, Location } from "@/lib/types";
import { conversation } from "@/test/records";
import { channelBadge } from "./channelBadge";
import { conversationDisplayName } from "./conversationDisplayName";
import { applyFilter, locationMenuLabel, mergeRun, type LocationAnswer } from "./searchRun";

describe("channelBadge", () => {
  it.each([
    ["TYPE_CALL", "Call"],
    ["TYPE_VOICEMAIL", "Voicemail"], // contains "email" too; voicemail comes first
    ["voicemail_call", "Call"], // call wins over everything
    ["TYPE_RCS_SMS", "RCS"],
    ["TYPE_SMS", "SMS"],
    ["TYPE_EMAIL", "Email"],
    ["TYPE_WEBCHAT", "Chat"],
    ["TYPE_LIVE_CHAT", "Chat"],
    ["livechat", "Chat"],
    ["live__chat", null], // at most one underscore
    ["TYPE_WHATSAPP", "WhatsApp"],
    ["TYPE_FACEBOOK", "Facebook"],
    ["TYPE_INSTAGRAM", "Instagram"],
    ["TYPE_TIKTOK", "TikTok"],
    ["TYPE_GMB", "Google Business"],
    ["TYPE_REVIEW", "Review"],
    ["TYPE_FORM", "Form"],
    ["TYPE_INTERNAL_COMMENT", "Internal Note"],
    ["TYPE_ACTIVITY_CONTACT", "Activity"],
    ["sMs", "SMS"],
    ["2", null],
    ["", null],
    [null, null],
    [undefined, null],
  ])("%s gives %s", (type, label) => {
    expect(channelBadge(type)?.label ?? null).toBe(label);
  });
});

describe("conversationDisplayName", () => {
  it.each([
    [{ fullName: "Ada Lovelace", contactName: "Ada", email: "a@x", phone: "1" }, "Ada Lovelace"],
    [{ fullName: "", contactName: "Ada", email: "a@x" }, "Ada"],
    [{ fullName: null, contactName: null, email: "a@x", phone: "1" }, "a@x"],
    [{ email: "", phone: "+15550100" }, "+15550100"],
    [{}, "Unknown contact"],
  ])("%o gives %s", (fields, name) => {
    expect(conversationDisplayName(conversation({ id: "c", ...fields }))).toBe(name);
  });
});

const L1: Location = { locationId: "L1", locationName: "North" };
const L2: Location = { locationId: "L2", locationName: "South" };
const L3: Location = { locationId: "L3", locationName: "East" };
const answer = (location: Location, conversations: GhlConversation[]): LocationAnswer => ({
  location,
  ok: true,
  result: { conversations, meta: null, total: null },
});
const failure = (location: Location, error: string): LocationAnswer => ({ location, ok: false, error });

describe("mergeRun", () => {
  it("tags each record with its location and sorts newest first, equal dates in location then answer order", () => {
    const run = mergeRun([
      answer(L1, [
        conversation({ id: "a", lastMessageDate: 100, locationId: "other" }),
        conversation({ id: "b", lastMessageDate: 300 }),
        conversation({ id: "c", lastMessageDate: 100 }),
      ]),
      answer(L2, [conversation({ id: "d", lastMessageDate: 300 }), conversation({ id: "e", lastMessageDate: null })]),
      answer(L3, [conversation({ id: "f", lastMessageDate: 0 }), conversation({ id: "g", lastMessageDate: 200 })]),
    ]);
    expect(run.conversations.map((c) => [c.id, c.locationId])).toEqual([
      ["b", "L1"],
      ["d", "L2"],
      ["g", "L3"],
      ["a", "L1"],
      ["c", "L1"],
      ["e", "L2"],
      ["f", "L3"],
    ]);
    expect(run.failures).toEqual([]);
    expect(run.error).toBeNull();
  });

  it.each([
    ["one of two failing", [failure(L1, "Resource not found."), answer(L2, [conversation({ id: "x" })])], ["Resource not found."], null],
    ["all failing: the last failure is the error", [failure(L1, "first"), failure(L2, "second")], ["first", "second"], "second"],
    ["failures beside empty answers", [answer(L1, []), failure(L2, "down"), answer(L3, [])], ["down"], "down"],
    ["empty answers are no failure", [answer(L1, []), answer(L2, [])], [], null],
  ])("%s", (_, answers, failures, error) => {
    const run = mergeRun(answers);
    expect(run.failures).toEqual(failures);
    expect(run.error).toBe(error);
  });
});

describe("applyFilter", () => {
  const list = [
    conversation({ id: "read", unreadCount: 0, starred: true }),
    conversation({ id: "none", unreadCount: null, starred: null }),
    conversation({ id: "unread", unreadCount: 2, starred: false }),
  ];
  it.each([
    ["all", ["read", "none", "unread"]],
    ["unread", ["unread"]],
    ["starred", ["read"]],
  ] as const)("%s keeps %o in order", (filter, ids) => {
    expect(applyFilter(list, filter).map((c) => c.id)).toEqual(ids);
  });
});

describe("locationMenuLabel", () => {
  it.each([
    [[], "All Locations"],
    [["L2"], "South"],
    [["gone"], "1 Location"],
    [["L1", "L2"], "2 Locations"],
  ])("%o reads %s", (ids, label) => {
    expect(locationMenuLabel([L1, L2], new Set(ids))).toBe(label);
  });
});
