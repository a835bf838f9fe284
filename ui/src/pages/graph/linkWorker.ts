// The link worker: draws the graph's links on the canvas it was handed, at the latest positions
// the layout has reached, and answers those positions for the page to draw the nodes at.
// Positions that arrive while a drawing is under way are drawn once it is done, the newest only,
// so a slow drawing never falls behind the layout.
import { groupLinks, paintLinks, type LinkFrame, type LinkGroup, type LinkRequest, type LinkView } from "./linkPainter";

let canvas: OffscreenCanvas | null = null;
let context: OffscreenCanvasRenderingContext2D | null = null;
let view: LinkView | null = null;
let generation = 0;
let ends: Uint32Array = new Uint32Array(0);
let groups: LinkGroup[] = [];
let positions: ArrayLike<number> = [];
let timer: ReturnType<typeof setTimeout> | null = null;

function draw(): void {
  timer = null;
  if (!canvas || !context || !view) return;
  const width = Math.round(view.width * view.pixelRatio);
  const height = Math.round(view.height * view.pixelRatio);
  if (canvas.width !== width || canvas.height !== height) [canvas.width, canvas.height] = [width, height];
  paintLinks(context, positions, ends, groups, view);
  const frame: LinkFrame = { generation, positions: Float32Array.from(positions) };
  postMessage(frame, { transfer: [frame.positions.buffer] });
}

/** Draws once the messages already waiting have been read. */
function drawSoon(): void {
  timer ??= setTimeout(draw, 0);
}

function handle(request: LinkRequest): void {
  switch (request.type) {
    case "canvas":
      canvas = request.canvas;
      // In memory, as the page's own canvases: the accelerated canvas rasterises many long, thin,
      // translucent lines several times slower, above all where there is no GPU.
      context = canvas.getContext("2d", { willReadFrequently: true });
      break;
    case "view":
      view = request.view;
      break;
    case "data":
      ({ generation, ends, positions } = request);
      groups = groupLinks(request.style);
      break;
    case "style":
      groups = groupLinks(request.style);
      break;
    case "positions":
      if (request.generation !== generation) return;
      positions = request.positions;
      break;
  }
  drawSoon();
}

addEventListener("message", (event: MessageEvent<LinkRequest>) => handle(event.data));
