// @vitest-environment node
import { expect, it } from "vitest";
import { linkAt, type HitLink } from "./linkHit";
import { tooltipShift } from "./linkTooltip";

interface Link extends HitLink {
  name: string;
  width: number;
}

const link = (name: string, from: [number, number] | [undefined, undefined], to: [number, number], width = 2): Link => ({
  name,
  source: { x: from[0], y: from[1] },
  target: { x: to[0], y: to[1] },
  width,
});

const horizontal = link("horizontal", [0, 0], [10, 0]);
const crossing = link("crossing", [5, -5], [5, 5]);
const wide = link("wide", [0, 3], [10, 3], 8);
const unplaced = link("unplaced", [undefined, undefined], [10, 0], 100);
const point = link("point", [20, 20], [20, 20], 4);
const nan = link("nan", [Number.NaN, 0], [10, 0], 100);

it.each([
  ["on a link", [horizontal], { x: 4, y: 0.9 }, "horizontal"],
  ["just beyond its reach", [horizontal], { x: 4, y: 1.1 }, null],
  ["beyond its end", [horizontal], { x: 11.2, y: 0 }, null],
  ["within reach of its end", [horizontal], { x: 10.8, y: 0 }, "horizontal"],
  ["where two cross: the later, drawn on top", [horizontal, crossing], { x: 5, y: 0 }, "crossing"],
  ["where two cross, in the other order", [crossing, horizontal], { x: 5, y: 0 }, "horizontal"],
  ["within a wide link's reach only", [horizontal, wide], { x: 4, y: 2 }, "wide"],
  ["near an end without a position", [unplaced, nan], { x: 9, y: 0 }, null],
  ["at a link of one point", [point], { x: 21, y: 20 }, "point"],
] as const)("a pointer %s hits %s", (_case, links, at, expected) => {
  expect(linkAt(links, at, () => true, (candidate) => candidate.width)?.name ?? null).toBe(expected);
});

it("passes over the links the caller rules out", () => {
  expect(linkAt([horizontal, crossing], { x: 5, y: 0 }, (candidate) => candidate !== crossing, (candidate) => candidate.width)).toBe(horizontal);
});

it.each([
  ["below the pointer, shifted left across the width", { x: 50, y: 10 }, 200, 400, "translate(-25%,21px)"],
  ["above the pointer near the bottom edge", { x: 0, y: 350 }, 200, 400, "translate(-0%,calc(-100% - 6px))"],
  ["below the pointer in a low container", { x: 0, y: 100 }, 200, 120, "translate(-0%,21px)"],
] as const)("the tooltip sits %s", (_case, pointer, width, height, expected) => {
  expect(tooltipShift(pointer, width, height)).toBe(expected);
});
