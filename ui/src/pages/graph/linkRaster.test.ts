// @vitest-environment node
import { describe, expect, it } from "vitest";
import { LinkRaster, parseColor, type Rgba } from "./linkRaster";

const SIZE = 12;
const white: Rgba = { red: 255, green: 255, blue: 255, alpha: 1 };
/** A line's ends, and its width. */
type Line = [number, number, number, number, number];

/** The alpha of each pixel of a 12 × 12 picture of `lines` in opaque white: the coverage, row by row. */
function coverageOf(lines: Line[]): number[][] {
  const raster = new LinkRaster(SIZE, SIZE);
  for (const [ax, ay, bx, by, width] of lines) {
    raster.beginStroke(white, width);
    raster.addLine(ax, ay, bx, by);
  }
  const pixels = new Uint8ClampedArray(SIZE * SIZE * 4);
  raster.render(pixels);
  return Array.from({ length: SIZE }, (_, y) => Array.from({ length: SIZE }, (_, x) => pixels[(y * SIZE + x) * 4 + 3]));
}

/** The coverage expected of each pixel, from a rule for pixel (x, y). */
const expected = (rule: (x: number, y: number) => number) =>
  Array.from({ length: SIZE }, (_, y) => Array.from({ length: SIZE }, (_, x) => rule(x, y)));

/** Each pixel within two steps of its expected coverage (the steps of 1/256 round). */
function expectClose(actual: number[][], wanted: number[][]) {
  const off = actual.flatMap((row, y) => row.flatMap((value, x) => (Math.abs(value - wanted[y][x]) > 2 ? [{ x, y, value, wanted: wanted[y][x] }] : [])));
  expect(off).toEqual([]);
}

describe("LinkRaster lines", () => {
  it.each<[string, Line[], (x: number, y: number) => number]>([
    ["horizontal, its ends cut square", [[2, 4.5, 9, 4.5, 1]], (x, y) => (y === 4 && x >= 2 && x < 9 ? 255 : 0)],
    ["vertical", [[6.5, 11, 6.5, 1, 1]], (x, y) => (x === 6 && y >= 1 && y < 11 ? 255 : 0)],
    // Across a column a diagonal is √2 thick: its own pixel whole, a fifth of each neighbour.
    ["diagonal", [[0, 0, 12, 12, 1]], (x, y) => (x === y ? 255 : Math.abs(x - y) === 1 ? 53 : 0)],
    ["wholly across the picture, its ends far outside", [[-1e6, 7.5, 1e9, 7.5, 1]], (_x, y) => (y === 7 ? 255 : 0)],
    ["beside the picture", [[-50, -50, -2, 100, 1]], () => 0],
    ["wholly above the picture", [[0, -5, 12, -3, 1]], () => 0],
    ["wholly below the picture", [[-4, 14, 16, 30, 1]], () => 0],
    // Centred 0.2 above the picture, half a pixel to either side: 0.3 of the first row.
    ["just above the picture, reaching into it", [[0, -0.2, 12, -0.2, 1]], (_x, y) => (y === 0 ? 77 : 0)],
    ["of zero length", [[5, 5, 5, 5, 1]], () => 0],
    ["with an end not placed", [[Number.NaN, 1, 5, 5, 1]], () => 0],
    ["three pixels wide, between pixel rows", [[0, 6, 12, 6, 3]], (_x, y) => (y === 5 || y === 6 ? 255 : y === 4 || y === 7 ? 128 : 0)],
    ["half a pixel wide", [[0, 6.5, 12, 6.5, 0.5]], (_x, y) => (y === 6 ? 128 : 0)],
  ])("a line %s covers the pixels it crosses", (_case, lines, rule) => {
    expectClose(coverageOf(lines), expected(rule));
  });

  it("covers a steep line row by row, as wide as its cross-section, centred on the line", () => {
    // From (3, 0) to (5, 12): a sixth of a pixel across per row.
    const rows = coverageOf([[3, 0, 5, 12, 1]]);
    const width = Math.sqrt(1 + 1 / 36);
    for (let y = 1; y < 11; y++) {
      const total = rows[y].reduce((sum, value) => sum + value, 0);
      const centre = rows[y].reduce((sum, value, x) => sum + value * (x + 0.5), 0) / total;
      expect(total).toBeCloseTo(255 * width, -1);
      expect(centre).toBeCloseTo(3 + (y + 0.5) / 6, 1);
    }
  });
});

describe("LinkRaster strokes", () => {
  /** The first pixel of a 4 × 1 picture of strokes, each of lines across it at heights `across`. */
  function pixelOf(strokes: { color: Rgba; width: number; across: number[] }[]): number[] {
    const raster = new LinkRaster(4, 1);
    for (const { color, width, across } of strokes) {
      raster.beginStroke(color, width);
      for (const y of across) raster.addLine(0, y, 4, y);
    }
    const pixels = new Uint8ClampedArray(16);
    raster.render(pixels);
    return Array.from(pixels.subarray(0, 4));
  }
  const red = parseColor("rgba(255,0,0,0.5)");
  const blue = parseColor("rgba(0,0,255,0.5)");

  it.each([
    ["of lines up to a pixel wide lays them over one another", [{ color: red, width: 1, across: [0.5, 0.5] }], [255, 0, 0, 191]],
    ["of wider lines lays its colour once where they overlap", [{ color: red, width: 2, across: [0.5, 0.5] }], [255, 0, 0, 128]],
    ["of wider lines adds up lines that share a pixel, up to the whole pixel", [{ color: red, width: 2, across: [-0.5, 1.5, 0.5] }], [255, 0, 0, 128]],
    ["blends over the strokes before it", [{ color: red, width: 1, across: [0.5] }, { color: blue, width: 1, across: [0.5] }], [85, 0, 170, 191]],
    ["blends in proportion to its coverage", [{ color: blue, width: 1, across: [0.5] }, { color: red, width: 0.5, across: [0.75] }], [102, 0, 153, 159]],
  ])("a stroke %s", (_case, strokes, pixel) => {
    pixelOf(strokes).forEach((channel, index) => expect(channel).toBeCloseTo(pixel[index], -0.5));
  });

  it("starts each picture empty, whatever the pixels held, and draws no line before a stroke begins", () => {
    const raster = new LinkRaster(4, 4);
    const pixels = new Uint8ClampedArray(64).fill(7);
    raster.addLine(0, 0.5, 4, 0.5);
    raster.beginStroke(white, 1);
    raster.addLine(0, 1.5, 4, 1.5);
    raster.render(pixels);
    expect(Array.from({ length: 4 }, (_, row) => pixels[row * 16 + 3])).toEqual([0, 255, 0, 0]);
    raster.render(pixels);
    expect(pixels.every((value) => value === 0)).toBe(true);
  });
});

describe("LinkRaster circles", () => {
  /** The picture of a circle of radius 3 around (6, 6), over a line across row 6 in `below`. */
  function circleOver(below: Rgba, circle: Rgba) {
    const raster = new LinkRaster(SIZE, SIZE);
    raster.beginStroke(below, 1);
    raster.addLine(0, 6.5, SIZE, 6.5);
    raster.addCircle(6, 6, 3, circle);
    const pixels = new Uint8ClampedArray(SIZE * SIZE * 4);
    raster.render(pixels);
    return (x: number, y: number) => Array.from(pixels.subarray((y * SIZE + x) * 4, (y * SIZE + x) * 4 + 4));
  }
  const blue = parseColor("#60a5fa");
  const red = parseColor("rgba(255,0,0,1)");

  it("fills the pixels inside, covers those on its edge in part, and leaves those outside", () => {
    const pixel = circleOver(red, blue);
    // Inside, over the line and beside it: the circle's colour alone.
    expect([pixel(6, 6), pixel(5, 4)]).toEqual([
      [96, 165, 250, 255],
      [96, 165, 250, 255],
    ]);
    // On the edge (its centre 2.9 from the circle's): partly covered, over nothing.
    expect(pixel(8, 4)[3]).toBeGreaterThan(100);
    expect(pixel(8, 4)[3]).toBeLessThan(200);
    pixel(8, 4)
      .slice(0, 3)
      .forEach((channel, index) => expect(Math.abs(channel - [96, 165, 250][index])).toBeLessThanOrEqual(1));
    // Outside: the line where it runs, nothing elsewhere.
    expect([pixel(10, 6), pixel(1, 1)]).toEqual([
      [255, 0, 0, 255],
      [0, 0, 0, 0],
    ]);
  });

  it("blends a translucent circle over the line beneath it", () => {
    const [red0, , blue0, alpha] = circleOver(red, parseColor("rgba(0,0,255,0.25)"))(6, 6);
    expect([red0, blue0, alpha]).toEqual([191, 64, 255]);
  });

  it.each([
    ["beyond the picture", 40, 6, 3],
    ["with no radius", 6, 6, 0],
    ["not placed", Number.NaN, 6, 3],
  ])("draws nothing of a circle %s", (_case, x, y, radius) => {
    const raster = new LinkRaster(SIZE, SIZE);
    raster.addCircle(x, y, radius, blue);
    const pixels = new Uint8ClampedArray(SIZE * SIZE * 4);
    raster.render(pixels);
    expect(pixels.every((value) => value === 0)).toBe(true);
  });
});

describe("parseColor", () => {
  it.each([
    ["#60a5fa", { red: 96, green: 165, blue: 250, alpha: 1 }],
    ["rgba(148,163,184,0.45)", { red: 148, green: 163, blue: 184, alpha: 0.45 }],
    ["rgb(1, 2, 3)", { red: 1, green: 2, blue: 3, alpha: 1 }],
  ])("reads %s", (text, color) => {
    expect(parseColor(text)).toEqual(color);
  });

  it("refuses what it cannot read", () => {
    expect(() => parseColor("hsl(0, 50%, 50%)")).toThrow("not a colour");
  });
});
