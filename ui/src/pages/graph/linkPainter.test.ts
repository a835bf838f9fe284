import { describe, expect, it } from "vitest";
import { groupLinks, paintLinks, type LinkContext, type LinkView } from "./linkPainter";

/** A context that records the strokes: each with its colour, width and the segments of its path. */
function strokeRecorder() {
  const strokes: { color: string; width: number; segments: number[][] }[] = [];
  let segments: number[][] = [];
  const context = {
    strokeStyle: "",
    lineWidth: 1,
    setTransform() {},
    clearRect() {},
    beginPath: () => (segments = []),
    moveTo: (x: number, y: number) => segments.push([x, y]),
    lineTo: (x: number, y: number) => segments.at(-1)?.push(x, y),
    stroke: () => strokes.push({ color: context.strokeStyle, width: context.lineWidth, segments }),
  };
  return { strokes, context: context as unknown as LinkContext & typeof context };
}

// Four nodes: three inside a 100 × 100 window at the origin, one far to the right.
const positions = Float32Array.of(10, 10, 90, 10, 50, 90, 1000, 10);
const view: LinkView = { left: 0, top: 0, zoom: 2, width: 200, height: 200, pixelRatio: 1 };

describe("paintLinks", () => {
  it("strokes one path per colour and width, and leaves out links that miss the window", () => {
    const ends = Uint32Array.of(0, 1, 1, 2, 0, 2, 3, 3, 2, 3);
    const style = { colors: ["grey", "pink"], colorOf: Uint8Array.of(0, 1, 0, 0, 0), widths: Float32Array.of(1, 1, 1, 1, 0.5) };
    const { strokes, context } = strokeRecorder();
    paintLinks(context, positions, ends, groupLinks(style), view);
    expect(strokes).toEqual([
      // Link 3 lies wholly outside; link 4 reaches in from the far node.
      { color: "grey", width: 0.5, segments: [[10, 10, 90, 10], [10, 10, 50, 90]] },
      { color: "pink", width: 0.5, segments: [[90, 10, 50, 90]] },
      { color: "grey", width: 0.25, segments: [[50, 90, 1000, 10]] },
    ]);
  });

  it("skips a link with an end that has no position yet", () => {
    const { strokes, context } = strokeRecorder();
    const style = { colors: ["grey"], colorOf: Uint8Array.of(0), widths: Float32Array.of(1) };
    paintLinks(context, Float32Array.of(10, 10, Number.NaN, Number.NaN), Uint32Array.of(0, 1), groupLinks(style), view);
    expect(strokes[0].segments).toEqual([]);
  });
});
