// @vitest-environment node
import { describe, expect, it } from "vitest";
import { lineBreakOf } from "./SourceEditor";
import { keepMixedLineBreaks } from "./mixedLineBreaks";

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

describe("a text that mixes line breaks", () => {
  const loaded = "# T\r\n\nfirst\r\nsecond\n\r\nlast";
  const keeper = keepMixedLineBreaks(loaded)!;

  it.each([
    ["nothing changed", (lines: string[]) => lines, loaded],
    ["a line edited", (lines: string[]) => lines.map((line) => (line === "first" ? "first!" : line)), "# T\r\n\nfirst!\r\nsecond\n\r\nlast"],
    ["a line added", (lines: string[]) => [...lines.slice(0, 3), "new", ...lines.slice(3)], "# T\r\n\nfirst\r\nnew\r\nsecond\n\r\nlast"],
    ["a line removed", (lines: string[]) => lines.filter((line) => line !== "first"), "# T\r\n\nsecond\n\r\nlast"],
    ["the last line edited", (lines: string[]) => [...lines.slice(0, -1), "last!"], "# T\r\n\nfirst\r\nsecond\n\r\nlast!"],
  ])("keeps every line's own break with %s", (_case, edit, expected) => {
    const lines = loaded.split(/\r?\n/);
    expect(keeper.restore(edit(lines).join("\n"))).toBe(expected);
  });

  it.each(["a\nb\n", "a\r\nb\r\n", "one line"])("needs no keeping in %j", (text) => {
    expect(keepMixedLineBreaks(text)).toBeNull();
  });
});
