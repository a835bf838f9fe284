import { describe, expect, it } from "vitest";
import { jsonParseSteps } from "./jsonInSlices";
import { runAtOnce, runInSlices } from "./slicedWork";

/** Piece sizes: every container walked member by member, a few of them, none. */
const PIECES = [1, 12, 16_384];

const parsedAtOnce = (text: string, pieceChars: number) => runAtOnce(jsonParseSteps(text, pieceChars));
/** What JSON.parse answers, with the order of members and "__proto__" members made visible. */
const shape = (value: unknown) => JSON.stringify(value, (_key, member) => (member && typeof member === "object" && !Array.isArray(member) ? Object.entries(member) : member));

describe("jsonParseSteps", () => {
  it.each([
    ["nested containers", '{"files":[{"path":"a.md","tags":["x","y"],"n":1},{"path":"b.md","tags":[]}],"graph":{"edges":[[1,2],[3]],"o":{}}}'],
    ["space around every token", ' \n{ "a" :\t[ 1 , 2 ] ,\r\n "b" : { } } \n'],
    ["brackets, quotes and backslashes inside strings", '["a]}\\"{[", "ends in \\\\", "\\\\\\"", {"k\\"]": "}"}]'],
    ["escapes and characters beyond the basic plane", '{"é":"\\u00e9\\n文😀","😀":["\\ud83d\\ude00"]}'],
    ["numbers and literals", '[-0, 1.5e3, -2E-2, 0, true, false, null, {"t":true}]'],
    ["a repeated key: the last value at the first place", '{"a":1,"b":2,"a":{"c":3}}'],
    ["a member named __proto__ stays a member", '{"__proto__":{"polluted":true},"x":[{"__proto__":[]}]}'],
    ["a scalar alone", ' "text" '],
    ["empty containers", '[[],{},[{}]]'],
  ])("reads %s as JSON.parse does", (_name, text) => {
    for (const pieceChars of PIECES) {
      const value = parsedAtOnce(text, pieceChars);
      expect(shape(value)).toBe(shape(JSON.parse(text)));
      expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    }
  });

  it.each([
    ["a comma before the end of an array", "[1,2,]"],
    ["a comma before the end of an object", '{"a":1,}'],
    ["a missing colon", '{"a" 1}'],
    ["a missing comma", "[1 2]"],
    ["an unquoted key", "{a:1}"],
    ["a closer of the other kind", '{"a":[1}]'],
    ["a closer too many", "[1]]"],
    ["text after the value", "[1] x"],
    ["an open string", '["abc]'],
    ["an open container", '{"a":[1,2'],
    ["nothing", "  "],
  ])("refuses %s with JSON.parse's own error", (_name, text) => {
    let expected: unknown;
    try {
      JSON.parse(text);
    } catch (error) {
      expected = error;
    }
    for (const pieceChars of PIECES) {
      expect(() => parsedAtOnce(text, pieceChars)).toThrow(expected as Error);
    }
  });

  it("stops along a long text and answers its value through runInSlices", async () => {
    const reply = { files: Array.from({ length: 3000 }, (_, index) => ({ path: `notes/${index}.md`, links: [`${index + 1}`] })) };
    const text = JSON.stringify(reply);
    const steps = jsonParseSteps(text);
    let stops = 0;
    while (!steps.next().done) stops++;
    expect(stops).toBeGreaterThan(2);
    expect(await runInSlices(jsonParseSteps(text))).toEqual(reply);
  });
});
