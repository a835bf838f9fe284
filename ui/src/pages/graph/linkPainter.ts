// Strokes the graph's links onto the canvas beneath the nodes, in a worker of their own (the link
// worker): tens of thousands of links take longer to rasterise than a frame lasts, so they are
// drawn where they hold up neither the page's thread and its input nor the layout's ticks. Links of one colour and one
// width form one path, stroked once, and a link that crosses no part of the window is left out.
import { boxBetween, lineInBox, VIEW_MARGIN_PX } from "./viewport";

/** How each link is drawn: its colour as an index into `colors`, and its width in screen pixels. */
export interface LinkStyle {
  colors: string[];
  colorOf: Uint8Array;
  widths: Float32Array;
}

/**
 * What the canvas shows: the graph point at its top left corner, the zoom (screen pixels per graph
 * unit), its size in screen pixels, and device pixels per screen pixel.
 */
export interface LinkView {
  left: number;
  top: number;
  zoom: number;
  width: number;
  height: number;
  pixelRatio: number;
}

/** Links drawn alike: the indices of the links of one colour and one width. */
export interface LinkGroup {
  color: string;
  width: number;
  links: Uint32Array;
}

/** What the page asks of the link worker. */
export type LinkRequest =
  /** The canvas to draw on, beneath the page's own. */
  | { type: "canvas"; canvas: OffscreenCanvas }
  | { type: "view"; view: LinkView }
  /** New data: each link's source and target index in turn, how each is drawn, the first positions. */
  | { type: "data"; generation: number; ends: Uint32Array; style: LinkStyle; positions: Float64Array }
  /** How the current data's links are drawn from now on. */
  | { type: "style"; style: LinkStyle }
  /** The nodes' x and y in turn after a tick of the layout, for the data of `generation`. */
  | { type: "positions"; generation: number; positions: Float32Array };

/**
 * What the link worker answers each time it has drawn the links of the data of `generation`: the
 * positions it drew them at, at which the page draws the nodes, so both show the same layout.
 */
export interface LinkFrame {
  generation: number;
  positions: Float32Array;
}

/** The calls the painter makes on a 2D context. */
export type LinkContext = Pick<CanvasRenderingContext2D, "setTransform" | "clearRect" | "beginPath" | "moveTo" | "lineTo" | "stroke"> & {
  strokeStyle: CanvasRenderingContext2D["strokeStyle"];
  lineWidth: number;
};

/** The links grouped by colour and width, in the order each pair first occurs. */
export function groupLinks(style: LinkStyle): LinkGroup[] {
  const byKey = new Map<string, { color: string; width: number; links: number[] }>();
  style.colorOf.forEach((colorIndex, link) => {
    const color = style.colors[colorIndex];
    const width = style.widths[link];
    const key = `${color} ${width}`;
    let group = byKey.get(key);
    if (!group) byKey.set(key, (group = { color, width, links: [] }));
    group.links.push(link);
  });
  return [...byKey.values()].map(({ color, width, links }) => ({ color, width, links: Uint32Array.from(links) }));
}

/**
 * Clears the canvas and strokes every link of `groups` that crosses the view. `positions` holds
 * each node's x and y in turn, `ends` each link's source and target index in turn.
 */
export function paintLinks(context: LinkContext, positions: ArrayLike<number>, ends: Uint32Array, groups: LinkGroup[], view: LinkView): void {
  const scale = view.zoom * view.pixelRatio;
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.clearRect(0, 0, view.width * view.pixelRatio, view.height * view.pixelRatio);
  context.setTransform(scale, 0, 0, scale, -view.left * scale, -view.top * scale);
  const box = boxBetween(
    { x: view.left, y: view.top },
    { x: view.left + view.width / view.zoom, y: view.top + view.height / view.zoom },
    VIEW_MARGIN_PX / view.zoom,
  );
  for (const group of groups) {
    context.beginPath();
    for (const link of group.links) {
      const source = 2 * ends[2 * link];
      const target = 2 * ends[2 * link + 1];
      const ax = positions[source];
      const ay = positions[source + 1];
      const bx = positions[target];
      const by = positions[target + 1];
      if (!lineInBox(box, ax, ay, bx, by)) continue;
      context.moveTo(ax, ay);
      context.lineTo(bx, by);
    }
    context.strokeStyle = group.color;
    context.lineWidth = group.width / view.zoom;
    context.stroke();
  }
}
