import { describe, expect, it } from "vitest";
import { lineBreakOf } from "./SourceEditor";

describe("the source editor's line breaks", () => {
  it.each([
    ["a\r\nb\r\n", "\r\n"],
    ["a\nb\n", undefined],
    ["a\r\nb\nc", undefined],
    ["one line", undefined],
  ])("%j is edited with %j", (text, lineBreak) => {
    expect(lineBreakOf(text)).toBe(lineBreak);
  });
});
