import { describe, expect, it } from "vitest";
import { installFakeBridge } from "@/test/fakeBridge";
import * as commands from "./commands";
import { invoke, listen, withValues } from "./ipc";
import { sessionTokenStore } from "./sessionTokenStore";
import { checkUpdate, downloadAndInstall, progressEvent, restartApp } from "./shell";

/** The JSON text the bridge would carry for a call's arguments. */
function sentJson(bridge: ReturnType<typeof installFakeBridge>, cmd: string) {
  const calls = bridge.callsOf(cmd);
  expect(calls).toHaveLength(1);
  return JSON.parse(JSON.stringify(calls[0].args ?? null));
}

describe("withValues", () => {
  it("drops keys without a value and keeps falsy values", () => {
    const result = withValues({ a: undefined, b: null, c: false, d: 0, e: "", f: [] as string[] });
    expect(Object.keys(result)).toEqual(["c", "d", "e", "f"]);
  });
});

describe("command arguments", () => {
  it.each<[string, () => Promise<unknown>, string, unknown]>([
    ["no arguments", () => commands.getAuthState(), "get_auth_state", null],
    ["restore_session", () => commands.restoreSession("tok"), "restore_session", { token: "tok" }],
    [
      "verify_sign_in_code",
      () => commands.verifySignInCode("a@b.c", "123456"),
      "verify_sign_in_code",
      { email: "a@b.c", code: "123456" },
    ],
    [
      "search_conversations without a query",
      () => commands.searchConversations({ locationId: "L1", query: undefined, limit: 50 }),
      "search_conversations",
      { locationId: "L1", limit: 50 },
    ],
    [
      "get_messages",
      () => commands.getMessages({ locationId: "L1", conversationId: "C1", limit: 50 }),
      "get_messages",
      { locationId: "L1", conversationId: "C1", limit: 50 },
    ],
    [
      "send_message leaves out empty request fields",
      () =>
        commands.sendMessage("L1", {
          type: "SMS",
          message: "Hi",
          conversationId: "C1",
          contactId: "P1",
          subject: undefined,
          emailCc: undefined,
          attachments: ["https://x/y.png"],
        }),
      "send_message",
      {
        locationId: "L1",
        request: { type: "SMS", message: "Hi", conversationId: "C1", contactId: "P1", attachments: ["https://x/y.png"] },
      },
    ],
    [
      "update_conversation sends the location and starred",
      () => commands.updateConversation("L1", "C1", { locationId: "L1", starred: false }),
      "update_conversation",
      { locationId: "L1", conversationId: "C1", request: { locationId: "L1", starred: false } },
    ],
    [
      "search_contacts",
      () => commands.searchContacts("L1", { locationId: "L1", query: "ann", pageLimit: 20 }),
      "search_contacts",
      { locationId: "L1", request: { locationId: "L1", query: "ann", pageLimit: 20 } },
    ],
    [
      "ai_set_settings without a choice of provider or model",
      () => commands.aiSetSettings({ provider: undefined, model: undefined, memoryEnabled: false }),
      "ai_set_settings",
      { memoryEnabled: false },
    ],
    [
      "ai_generate_draft sends a missing contact as null",
      () =>
        commands.aiGenerateDraft({
          locationId: "L1",
          conversationId: "C1",
          contactId: null,
          channel: "SMS",
          messages: [{ role: "user", content: "Hi" }],
        }),
      "ai_generate_draft",
      { locationId: "L1", conversationId: "C1", contactId: null, channel: "SMS", messages: [{ role: "user", content: "Hi" }] },
    ],
    [
      "ai_summarize_conversation sends a missing contact as null",
      () =>
        commands.aiSummarizeConversation({
          locationId: "L1",
          conversationId: "C1",
          contactId: null,
          messages: [],
          force: false,
        }),
      "ai_summarize_conversation",
      { locationId: "L1", conversationId: "C1", contactId: null, messages: [], force: false },
    ],
    ["save_session_token", () => sessionTokenStore.save("s3cret"), "save_session_token", { token: "s3cret" }],
    ["the update check", () => checkUpdate(), "plugin:updater|check", null],
    ["restart", () => restartApp(), "plugin:process|restart", null],
  ])("%s", async (_, call, cmd, expected) => {
    const bridge = installFakeBridge({ [cmd]: () => null });
    await call();
    expect(sentJson(bridge, cmd)).toEqual(expected);
  });

  it("download and install names the update's handle and a progress channel it listens to for the call", async () => {
    const seen: unknown[] = [];
    const bridge = installFakeBridge({
      "plugin:updater|download_and_install": (args) => {
        const channel = (args as { onEvent: number }).onEvent;
        bridge.emit(progressEvent(channel), { event: "Finished" });
        return null;
      },
    });
    await downloadAndInstall({ rid: 7, version: "1.2.0", currentVersion: "1.1.0" }, (m) => seen.push(m));
    const args = sentJson(bridge, "plugin:updater|download_and_install") as { rid: number; onEvent: number };
    expect(args.rid).toBe(7);
    expect(seen).toEqual([{ event: "Finished" }]);
    expect(bridge.listenerCount(progressEvent(args.onEvent))).toBe(0);
  });

  it("hands back the result unchanged and rejects with the native text", async () => {
    const locations = [{ locationId: "L1", locationName: "Main" }];
    installFakeBridge({
      list_locations: () => locations,
      get_me: () => Promise.reject("HTTP 401: no body"),
    });
    await expect(commands.listLocations()).resolves.toBe(locations);
    await expect(commands.getMe()).rejects.toBe("HTTP 401: no body");
  });
});

describe("sessionTokenStore", () => {
  it("loads the stored token, or none", async () => {
    let stored: string | null = null;
    installFakeBridge({
      load_session_token: () => stored,
      save_session_token: (args) => void (stored = args!.token as string),
      clear_session_token: () => void (stored = null),
    });
    expect(await sessionTokenStore.load()).toBeNull();
    await sessionTokenStore.save("abc");
    expect(await sessionTokenStore.load()).toBe("abc");
    await sessionTokenStore.clear();
    expect(await sessionTokenStore.load()).toBeNull();
    expect(Object.keys(localStorage)).toEqual([]);
  });
});

describe("without a native bridge", () => {
  it("rejects calls with a plain text instead of throwing", async () => {
    await expect(invoke("get_auth_state")).rejects.toBeTypeOf("string");
    await expect(listen("check-for-updates", () => {})).rejects.toBeTypeOf("string");
  });
});
