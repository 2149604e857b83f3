import { describe, expect, it } from "vitest";
import { errorText, friendlyError } from "./friendlyError";

const EXPIRED = "Your session has expired. Please sign in again.";
const NOT_FOUND = "That wasn't found — it may have been deleted.";
const RATE = "Too many attempts. Please wait a moment and try again.";
const OFFLINE = "Couldn't reach the server. Check your connection and try again.";
const DECODING = "Got an unexpected response from the server.";

describe("friendlyError", () => {
  it.each([
    ["HTTP 401: no body", EXPIRED],
    ["http 401: no body", EXPIRED],
    ["HTTP 4015: no body", EXPIRED],
    ["Unauthorized – check your GHL API token.", EXPIRED],
    ["the server said UNAUTHORIZED", EXPIRED],
    ["Request failed with HTTP 401", "Request failed with HTTP 401"],
    ["HTTP 404: no body", NOT_FOUND],
    ["Resource not found.", NOT_FOUND],
    ["HTTP 429: no body", RATE],
    ["Rate limit exceeded – retry after a moment.", RATE],
    ["Network error: connection refused", OFFLINE],
    ["network error: timed out", OFFLINE],
    ["TypeError: Failed to fetch", OFFLINE],
    ["Decoding failure: expected value at line 1", DECODING],
    ["   ", "Something went wrong."],
    ["", "Something went wrong."],
    ["Local database error: disk I/O error", "Local database error: disk I/O error"],
    ["HTTP 500: no body", "HTTP 500: no body"],
    // The first matching rule wins: 401 before rate limit.
    ["HTTP 401: rate limit", EXPIRED],
    // "decoding failure" only counts at the start.
    ["a decoding failure happened", "a decoding failure happened"],
  ])("%j → %j", (input, expected) => {
    expect(friendlyError(input)).toBe(expected);
  });

  it("reads an exception's own message", () => {
    expect(friendlyError(new Error("HTTP 404: no body"))).toBe(NOT_FOUND);
    expect(friendlyError(new Error("Model exploded"))).toBe("Model exploded");
    expect(errorText(new Error("boom"))).toBe("boom");
  });

  it("turns other values into text", () => {
    expect(friendlyError(404)).toBe("404");
    expect(friendlyError(null)).toBe("null");
  });
});
