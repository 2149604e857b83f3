import { afterEach, describe, expect, it, vi } from "vitest";
import { draftStore } from "./draftStore";

const KEY = "kestrovane.draft.c1";

describe("draftStore", () => {
  afterEach(() => vi.restoreAllMocks());

  it.each([
    ["text only", { body: "Hi", subject: "" }],
    ["subject only", { body: "", subject: "Re: quote" }],
    ["blanks kept as typed when something else is there", { body: "  Hi  ", subject: " " }],
  ])("saves a draft with %s and loads it back", (_, draft) => {
    draftStore.saveOrRemove("c1", draft);
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual(draft);
    expect(draftStore.load("c1")).toEqual(draft);
  });

  it("removes the stored draft when body and subject are blank", () => {
    localStorage.setItem(KEY, JSON.stringify({ body: "old", subject: "" }));
    draftStore.saveOrRemove("c1", { body: " \n\t", subject: "  " });
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it("keeps drafts apart per conversation", () => {
    draftStore.saveOrRemove("c1", { body: "one", subject: "" });
    draftStore.saveOrRemove("c2", { body: "two", subject: "" });
    draftStore.remove("c1");
    expect(draftStore.load("c1")).toEqual({ body: "", subject: "" });
    expect(draftStore.load("c2").body).toBe("two");
  });

  it.each([
    ["nothing stored", null],
    ["an empty text", ""],
    ["text that is not JSON", "{body:"],
    ["a JSON array", "[1,2]"],
    ["JSON null", "null"],
    ["a JSON number", "7"],
  ])("loads the empty draft from %s", (_, stored) => {
    if (stored !== null) localStorage.setItem(KEY, stored);
    expect(draftStore.load("c1")).toEqual({ body: "", subject: "" });
  });

  it("reads missing, null or non-text fields as empty", () => {
    localStorage.setItem(KEY, JSON.stringify({ body: null, other: 1 }));
    expect(draftStore.load("c1")).toEqual({ body: "", subject: "" });
    localStorage.setItem(KEY, JSON.stringify({ body: 5, subject: "S" }));
    expect(draftStore.load("c1")).toEqual({ body: "", subject: "S" });
  });

  it("ignores storage failures", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("SecurityError");
    });
    vi.spyOn(Storage.prototype, "removeItem").mockImplementation(() => {
      throw new Error("SecurityError");
    });
    expect(() => draftStore.saveOrRemove("c1", { body: "Hi", subject: "" })).not.toThrow();
    expect(() => draftStore.remove("c1")).not.toThrow();
    expect(draftStore.load("c1")).toEqual({ body: "", subject: "" });
  });
});
