// @vitest-environment node
import { describe, expect, it } from "vitest";
import { findInPieces, findOccurrences } from "./findMatches";

describe("find", () => {
  it.each([
    ["aaaa", "aa", [[0, 2], [2, 4]]],
    ["Hello hello HELLO", "hello", [[0, 5], [6, 11], [12, 17]]],
    ["abc", "", []],
    ["abc", "x", []],
    // Lower-casing "İ" gives two units; offsets still point into the original text.
    ["İa ia", "a", [[1, 2], [4, 5]]],
  ])("finds %j in %j", (text, query, ranges) => {
    expect(findOccurrences(text, query).map(({ from, to }) => [from, to])).toEqual(ranges);
  });

  it("matches across adjacent pieces and maps back to document positions", () => {
    // "hello" spans a bold "hel" at 1..4 and a plain "lo" at 4..6; "world" sits in a later block.
    const pieces = [
      { text: "hel", position: 1 },
      { text: "lo ", position: 4 },
      { text: "world", position: 10 },
    ];
    expect(findInPieces(pieces, "hello")).toEqual([{ from: 1, to: 6 }]);
    expect(findInPieces(pieces, "o w")).toEqual([{ from: 5, to: 11 }]);
    expect(findInPieces(pieces, "world")).toEqual([{ from: 10, to: 15 }]);
  });
});
