// @vitest-environment node
import { describe, expect, it } from "vitest";
import { boxBetween, circleInBox, EVERYWHERE, segmentInBox, type Positioned } from "./viewport";

// The window shows x from 0 to 100 and y from 0 to 50.
const window = boxBetween({ x: 100, y: 50 }, { x: 0, y: 0 }, 0);

describe("boxBetween", () => {
  it("orders the corners and widens the box by the margin", () => {
    expect(boxBetween({ x: 100, y: 50 }, { x: 0, y: 0 }, 2)).toEqual({ left: -2, top: -2, right: 102, bottom: 52 });
  });
});

describe("segmentInBox", () => {
  const at = (x: number, y: number): Positioned => ({ x, y });
  it.each([
    ["both ends inside", at(10, 10), at(20, 20), true],
    ["one end inside", at(50, 25), at(500, 500), true],
    ["across the box, both ends outside", at(-50, 25), at(150, 25), true],
    ["diagonally through it", at(-100, -100), at(200, 150), true],
    ["touching its edge", at(-10, 0), at(110, 0), true],
    ["both ends beyond its right side", at(150, -100), at(200, 200), false],
    ["both ends above it", at(-500, -1), at(500, -30), false],
    ["past a corner, bounding boxes overlapping", at(80, -30), at(130, 20), false],
    ["an end without a position", { x: 10 }, at(20, 20), false],
    ["an end at NaN", at(Number.NaN, 10), at(20, 20), false],
  ])("%s: %s", (_case, a, b, inside) => {
    expect(segmentInBox(window, a, b)).toBe(inside);
    expect(segmentInBox(window, b, a)).toBe(inside);
  });

  it("finds every placed segment in the unbounded box", () => {
    expect(segmentInBox(EVERYWHERE, at(-1e9, 3), at(1e9, -7))).toBe(true);
    expect(segmentInBox(EVERYWHERE, at(5, 5), at(5, 5))).toBe(true);
    expect(segmentInBox(EVERYWHERE, {}, at(5, 5))).toBe(false);
  });
});

describe("circleInBox", () => {
  it.each([
    [{ x: 50, y: 25 }, 1, true],
    [{ x: -3, y: 25 }, 3, true],
    [{ x: -3, y: 25 }, 2.9, false],
    [{ x: 50, y: 60 }, 5, false],
    [{ x: 1e6, y: 1e6 }, 1, true, EVERYWHERE],
  ])("a circle at %o of radius %d is in the box: %s", (center, radius, inside, box = window) => {
    expect(circleInBox(box, center, radius)).toBe(inside);
  });
});
