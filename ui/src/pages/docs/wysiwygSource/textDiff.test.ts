// @vitest-environment node
import { describe, expect, it } from "vitest";
import { alignRuns, diffRuns, type Run } from "./textDiff";

/** Checks that runs cover both texts and that equal runs are equal; answers the runs as [same, a, b] texts. */
function readRuns(a: string, b: string, runs: Run[]): [boolean, string, string][] {
  let atA = 0;
  let atB = 0;
  const read = runs.map((run): [boolean, string, string] => {
    const part: [boolean, string, string] = [run.same, a.slice(atA, atA + run.a), b.slice(atB, atB + run.b)];
    if (run.same) expect(part[1]).toBe(part[2]);
    atA += run.a;
    atB += run.b;
    return part;
  });
  expect([atA, atB]).toEqual([a.length, b.length]);
  return read;
}

describe("text differences", () => {
  it.each<[string, string, string, [boolean, string, string][]]>([
    ["one character typed", "abc", "abxc", [[true, "ab", "ab"], [false, "", "x"], [true, "c", "c"]]],
    ["a line break written as a space", "foo bar baz", "foo bar\nbaz", [[true, "foo bar", "foo bar"], [false, " ", "\n"], [true, "baz", "baz"]]],
    ["an escape", "a*b", "a\\*b", [[true, "a", "a"], [false, "", "\\"], [true, "*b", "*b"]]],
    ["two changes far apart", "one two three four", "one 2 three 4", [[true, "one ", "one "], [false, "two", "2"], [true, " three ", " three "], [false, "four", "4"]]],
    ["nothing in common", "abc", "xyz", [[false, "abc", "xyz"]]],
    ["equal texts", "same", "same", [[true, "same", "same"]]],
  ])("%s", (_case, a, b, expected) => {
    expect(readRuns(a, b, diffRuns(a, b))).toEqual(expected);
  });

  it("aligns a long source with its rewriting line by line where comparing all of it costs too much", () => {
    const source = Array.from({ length: 3000 }, (_, index) => `* item number ${index} with some words`).join("\n");
    const rewriting = source.replace(/^\* /gm, "- ");
    const runs = readRuns(rewriting, source, alignRuns(rewriting, source));
    expect(runs.filter(([same]) => !same)).toHaveLength(3000);
    expect(runs.filter(([same]) => !same).every(([, a, b]) => a === "-" && b === "*")).toBe(true);
  });
});
