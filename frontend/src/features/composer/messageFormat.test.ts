import { describe, expect, it } from "vitest";
import { smsCount, smsCounterText, splitAddressList, toEmailHtml } from "./messageFormat";

describe("toEmailHtml", () => {
  it.each([
    ["", "<p></p>"],
    ["Hello", "<p>Hello</p>"],
    ["a & b", "<p>a &amp; b</p>"],
    // "&" goes first, so the entities written for < and > are not escaped again.
    ["<script>alert(1)</script>", "<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>"],
    ["&lt;", "<p>&amp;lt;</p>"],
    ["line one\nline two\n", "<p>line one<br>line two<br></p>"],
    ['say "hi"\r\n', '<p>say "hi"\r<br></p>'],
  ])("%j → %j", (text, html) => {
    expect(toEmailHtml(text)).toBe(html);
  });
});

describe("splitAddressList", () => {
  it.each([
    ["", []],
    ["  ", []],
    ["a@x.com", ["a@x.com"]],
    [" a@x.com , b@y.com,,c@z.com , ", ["a@x.com", "b@y.com", "c@z.com"]],
    [",,,", []],
  ])("%j → %j", (text, list) => {
    expect(splitAddressList(text)).toEqual(list);
  });
});

describe("SMS counter", () => {
  it.each([
    ["", 0, 0],
    ["a", 1, 1],
    ["a".repeat(160), 160, 1],
    ["a".repeat(161), 161, 2],
    ["😀", 2, 1],
    // 80 emoji are 160 units; one more letter spills into a second segment.
    ["😀".repeat(80), 160, 1],
    ["😀".repeat(80) + "a", 161, 2],
    ["é", 1, 1],
  ])("%j counts %i units in %i segments", (text, length, segments) => {
    expect(smsCount(text)).toEqual({ length, segments });
  });

  it("reads as Chars and Segs", () => {
    expect(smsCounterText("hi 👋")).toBe("Chars: 5 · Segs: 1");
  });
});
