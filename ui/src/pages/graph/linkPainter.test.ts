// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { LinkRaster, Rgba } from "./linkRaster";
import { bandsOf, drawLinkPictures, groupLinks, nodePaintOf, paintGraph, type LinkPicture, type LinkView } from "./linkPainter";

/**
 * A raster that records its strokes (each with its colour, its lines' width and its lines' ends)
 * and its circles, and what it was asked to draw them in order.
 */
function strokeRecorder() {
  const strokes: { color: Rgba; width: number; lines: number[][] }[] = [];
  const circles: (number | Rgba)[][] = [];
  const order: string[] = [];
  const raster = {
    beginStroke: (color: Rgba, width: number) => (order.push("stroke"), strokes.push({ color, width, lines: [] })),
    addLine: (...line: number[]) => strokes.at(-1)?.lines.push(line),
    addCircle: (...circle: (number | Rgba)[]) => (order.push("circle"), circles.push(circle)),
    render: () => order.push("render"),
  };
  return { strokes, circles, order, raster: raster as unknown as LinkRaster };
}

const grey = { red: 148, green: 163, blue: 184, alpha: 0.45 };
const pink = { red: 244, green: 114, blue: 182, alpha: 1 };

describe("paintGraph", () => {
  // Three nodes; the view shows the graph from (10, 20) at zoom 2, two device pixels a screen pixel.
  const positions = Float32Array.of(10, 20, 30, 20, 10, 40);
  const ends = Uint32Array.of(0, 1, 1, 2, 2, 0);
  const style = { colors: ["rgba(148,163,184,0.45)", "#f472b6"], colorOf: Uint8Array.of(0, 1, 0), widths: Float32Array.of(1, 1, 0.5) };
  const nodes = nodePaintOf({ colors: ["#f472b6", "rgba(148,163,184,0.45)"], colorOf: Uint8Array.of(1, 0, 1), radii: Float32Array.of(2, 3, 1.5) });
  const view: LinkView = { left: 10, top: 20, zoom: 2, width: 100, height: 100, pixelRatio: 2 };

  it("draws one stroke per colour and width, each link at its ends' positions as the view shows them, then the nodes over them", () => {
    const { strokes, circles, order, raster } = strokeRecorder();
    paintGraph(raster, new Uint8ClampedArray(4), positions, ends, groupLinks(style), nodes, view, { top: 0, height: 200 });
    expect(strokes).toEqual([
      { color: grey, width: 2, lines: [[0, 0, 80, 0]] },
      { color: pink, width: 2, lines: [[80, 0, 0, 80]] },
      { color: grey, width: 1, lines: [[0, 80, 0, 0]] },
    ]);
    expect(circles).toEqual([
      [0, 0, 8, grey],
      [80, 0, 12, pink],
      [0, 80, 6, grey],
    ]);
    expect(order).toEqual(["stroke", "stroke", "stroke", "circle", "circle", "circle", "render"]);
  });

  it("draws a band's links and nodes from its top row", () => {
    const { strokes, circles, raster } = strokeRecorder();
    paintGraph(raster, new Uint8ClampedArray(4), positions, ends, groupLinks(style), nodes, view, { top: 50, height: 50 });
    expect(strokes.map((stroke) => stroke.lines)).toEqual([[[0, -50, 80, -50]], [[80, -50, 0, 30]], [[0, 30, 0, -50]]]);
    expect(circles.map(([x, y]) => [x, y])).toEqual([[0, -50], [80, -50], [0, 30]]);
  });
});

describe("bandsOf", () => {
  const view: LinkView = { left: 0, top: 0, zoom: 1, width: 100, height: 50, pixelRatio: 2 };
  it.each([
    [1, [{ top: 0, height: 100 }]],
    [3, [{ top: 0, height: 34 }, { top: 34, height: 34 }, { top: 68, height: 32 }]],
  ])("cuts the picture into %i bands of rows", (count, bands) => {
    expect(bandsOf(view, count)).toEqual(bands);
  });

  it("cuts no more bands than there are rows, and none without area", () => {
    expect(bandsOf({ ...view, height: 1.5 }, 4)).toEqual([{ top: 0, height: 1 }, { top: 1, height: 1 }, { top: 2, height: 1 }]);
    expect(bandsOf({ ...view, width: 0 }, 4)).toEqual([]);
  });
});

describe("drawLinkPictures", () => {
  const view: LinkView = { left: -50, top: -40, zoom: 2, width: 100, height: 80, pixelRatio: 1 };
  const image = {} as CanvasImageSource;
  const bands = [
    { image, view, band: { top: 0, height: 40 } },
    { image, view, band: { top: 40, height: 40 } },
  ];

  /** The calls made on the context, by name with their arguments. */
  function drawn(pictures: LinkPicture[], now: LinkView) {
    const calls: unknown[][] = [];
    const context = new Proxy({}, { get: (_target, name) => (...args: unknown[]) => calls.push([name, ...args]) });
    drawLinkPictures(context as CanvasRenderingContext2D, pictures, now);
    return calls.filter(([name]) => name !== "save" && name !== "restore");
  }

  it("copies the bands of the view shown pixel for pixel, each at its row", () => {
    expect(drawn(bands, { ...view })).toEqual([
      ["setTransform", 1, 0, 0, 1, 0, 0],
      ["drawImage", image, 0, 0],
      ["setTransform", 1, 0, 0, 1, 0, 0],
      ["drawImage", image, 0, 40],
    ]);
  });

  it.each([
    ["panned", { ...view, left: -30 }],
    ["zoomed", { ...view, left: -20, top: -10, zoom: 4 }],
  ])("lays the bands of an earlier view where their links lie now once the user has %s", (_change, now) => {
    // In graph units, which the context's transform maps to the current view.
    expect(drawn(bands, now)).toEqual([
      ["drawImage", image, -50, -40, 50, 20],
      ["drawImage", image, -50, -20, 50, 20],
    ]);
  });
});
