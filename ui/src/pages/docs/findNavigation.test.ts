// @vitest-environment node
import { describe, expect, it } from "vitest";
import { counterText, nextMatch, previousMatch } from "./findNavigation";

describe("find navigation", () => {
  it.each([
    [null, 3, 0, 2],
    [0, 3, 1, 2],
    [2, 3, 0, 1],
    [null, 0, null, null],
  ])("from %j of %j: next %j, previous %j", (current, count, next, previous) => {
    expect(nextMatch(current, count)).toBe(next);
    expect(previousMatch(current, count)).toBe(previous);
  });

  it.each([
    ["", null, 0, ""],
    ["x", null, 0, "无匹配"],
    ["x", null, 4, "/4"],
    ["x", 1, 4, "2/4"],
  ])("counter for %j at %j of %j", (query, current, count, text) => {
    expect(counterText(query, current, count, "无匹配")).toBe(text);
  });
});
