// @vitest-environment node
import { describe, expect, it } from "vitest";
import { rowWindow } from "./rowWindow";

describe("rowWindow", () => {
  it.each([
    ["at the top", 1000, 0, { first: 0, last: 15 }],
    ["scrolled down", 1000, 2800, { first: 95, last: 115 }],
    ["a list shorter than the view", 12, 0, { first: 0, last: 12 }],
    ["scrolled to the end", 1000, 28000 - 280, { first: 985, last: 1000 }],
  ])("draws the rows in view with a margin, within the list: %s", (_, count, scrollTop, expected) => {
    expect(rowWindow(count, 28, scrollTop, 280, 5)).toEqual(expected);
  });
});
