// @vitest-environment node
import { describe, expect, it } from "vitest";
import { annotationTitle, keepInside, mergeIntoLines, numberAnnotations, simplifyStroke, toPageRect } from "./geometry";
import type { AnnotationRecord } from "./annotationStore";

describe("mergeIntoLines", () => {
  it("makes one box per line of a two-line selection, merging fragments of a line", () => {
    const lines = mergeIntoLines([
      { left: 300, top: 141, width: 40, height: 20 },
      { left: 100, top: 140, width: 200, height: 20 },
      { left: 100, top: 170, width: 120, height: 20 },
      { left: 50, top: 120, width: 0.3, height: 20 },
    ]);
    expect(lines).toEqual([
      { left: 100, top: 140, width: 240, height: 21 },
      { left: 100, top: 170, width: 120, height: 20 },
    ]);
  });

  it("keeps lines apart that neither overlap nor start within 2 px", () => {
    expect(mergeIntoLines([
      { left: 0, top: 30, width: 10, height: 10 },
      { left: 0, top: 10, width: 10, height: 10 },
    ]).map((line) => line.top)).toEqual([10, 30]);
  });

  it("converts to page units at the zoom", () => {
    expect(toPageRect({ left: 130, top: 250, width: 60, height: 30 }, 100, 100, 1.5)).toEqual({ x: 20, y: 100, w: 40, h: 20 });
  });
});

describe("simplifyStroke", () => {
  it("keeps both ends and drops points closer than 1.5 units to the last kept one", () => {
    const points = [0, 0.5, 1, 2, 2.2, 4].map((x) => ({ x, y: 0 }));
    expect(simplifyStroke(points).map((point) => point.x)).toEqual([0, 2, 4]);
    expect(simplifyStroke(points.slice(0, 2))).toHaveLength(2);
  });
});

describe("list entries", () => {
  const record = (fields: Partial<AnnotationRecord>) => ({ id: "x", type: "highlight", page: 1, ...fields }) as AnnotationRecord;

  it("numbers by page and then by creation time", () => {
    const numbers = numberAnnotations([
      record({ id: "c", page: 2, createdAt: 1 }),
      record({ id: "b", page: 1, createdAt: 9 }),
      record({ id: "a", page: 1 }),
    ]);
    expect([...numbers.entries()]).toEqual([["a", 1], ["b", 2], ["c", 3]]);
  });

  it.each([
    [{ type: "ink" as const, quote: "q" }, "手绘批注"],
    [{ quote: "一二三四五六七八九十一二三四五六七八九十多" }, "一二三四五六七八九十一二三四五六七八九十…"],
    [{ type: "note" as const, text: "short" }, "short"],
    [{}, "（无内容）"],
  ])("%j is listed as %s", (fields, title) => {
    expect(annotationTitle(record(fields))).toBe(title);
  });
});

it("keeps a box 8 px inside the window", () => {
  expect(keepInside(-20, 990, 100, 50, 800, 1000)).toEqual({ left: 8, top: 942 });
});
