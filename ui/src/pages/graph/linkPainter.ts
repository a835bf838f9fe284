// Draws the graph's links and nodes into pictures of the window, in workers of their own (the
// link workers), each a band of rows: tens of thousands of links and thousands of circles take
// longer to rasterise than a frame lasts, so they are drawn where they hold up neither the page's
// thread and its input nor the layout's ticks, shared among the processor's cores. The page draws
// the pictures, and the labels and arrows over them. Links of one colour and one width form one
// stroke; the nodes are drawn over the links, in their order.
import { parseColor, type LinkRaster, type Rgba } from "./linkRaster";

/** How each link is drawn: its colour as an index into `colors`, and its width in screen pixels. */
export interface LinkStyle {
  colors: string[];
  colorOf: Uint8Array;
  widths: Float32Array;
}

/** How each node is drawn: its colour as an index into `colors`, and its radius in graph units. */
export interface NodeStyle {
  colors: string[];
  colorOf: Uint8Array;
  radii: Float32Array;
}

/** How the links and the nodes are drawn: one entry per link, one per node. */
export interface PictureStyle {
  links: LinkStyle;
  nodes: NodeStyle;
}

/** The nodes' style as a link worker keeps it: its colours read. */
export interface NodePaint {
  colors: Rgba[];
  colorOf: Uint8Array;
  radii: Float32Array;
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
  color: Rgba;
  width: number;
  links: Uint32Array;
}

/** Rows of the picture of a view, from `top` to before `top + height`, in device pixels. */
export interface Band {
  top: number;
  height: number;
}

/** What the page asks of a link worker. */
export type LinkRequest =
  /** New links: each link's source and target index in turn, and how each link and node is drawn. */
  | { type: "data"; ends: Uint32Array; style: PictureStyle }
  /** How the current links and nodes are drawn from now on. */
  | { type: "style"; style: PictureStyle }
  /**
   * A picture of `band` of `view`, the nodes' x and y at `positions` in turn; into `pixels`, the
   * bytes of an earlier answer handed back, when they are of the band's size.
   */
  | { type: "draw"; sequence: number; positions: Float32Array; view: LinkView; band: Band; pixels: Uint8ClampedArray<ArrayBuffer> | null };

/** What a link worker answers to the drawing `sequence`: the band's pixels, as ImageData holds them. */
export interface LinkFrame {
  sequence: number;
  pixels: Uint8ClampedArray<ArrayBuffer>;
}

/** A band of the links of a view, drawn: an image of the view's width and the band's height. */
export interface LinkPicture {
  image: CanvasImageSource;
  view: LinkView;
  band: Band;
}

/** The links grouped by colour and width, in the order each pair first occurs. */
export function groupLinks(style: LinkStyle): LinkGroup[] {
  const byKey = new Map<string, { color: Rgba; width: number; links: number[] }>();
  const colors = style.colors.map(parseColor);
  style.colorOf.forEach((colorIndex, link) => {
    const color = colors[colorIndex];
    const width = style.widths[link];
    const key = `${colorIndex} ${width}`;
    let group = byKey.get(key);
    if (!group) byKey.set(key, (group = { color, width, links: [] }));
    group.links.push(link);
  });
  return [...byKey.values()].map(({ color, width, links }) => ({ color, width, links: Uint32Array.from(links) }));
}

/** The nodes' style with its colours read, for `paintGraph`. */
export const nodePaintOf = (style: NodeStyle): NodePaint => ({ ...style, colors: style.colors.map(parseColor) });

/** Whether two views show the same part of the graph at the same size. */
export const sameView = (a: LinkView | null, b: LinkView) =>
  !!a && a.left === b.left && a.top === b.top && a.zoom === b.zoom && a.width === b.width && a.height === b.height && a.pixelRatio === b.pixelRatio;

/** The size of the picture of `view`, in device pixels. */
export const pictureSize = (view: LinkView) => ({
  width: Math.round(view.width * view.pixelRatio),
  height: Math.round(view.height * view.pixelRatio),
});

/** The picture of `view` cut into at most `count` bands of rows, as even as can be; none without area. */
export function bandsOf(view: LinkView, count: number): Band[] {
  const { width, height } = pictureSize(view);
  if (width <= 0 || height <= 0) return [];
  const rows = Math.ceil(height / Math.min(count, height));
  const bands: Band[] = [];
  for (let top = 0; top < height; top += rows) bands.push({ top, height: Math.min(rows, height - top) });
  return bands;
}

/**
 * Draws every link of `groups`, then every node of `nodes` over them, into `pixels` as `band` of
 * `view` shows them, through `raster`: both must be of the view's width and the band's height.
 * `positions` holds each node's x and y in turn, `ends` each link's source and target index in turn.
 */
export function paintGraph(
  raster: LinkRaster,
  pixels: Uint8ClampedArray,
  positions: ArrayLike<number>,
  ends: Uint32Array,
  groups: LinkGroup[],
  nodes: NodePaint,
  view: LinkView,
  band: Band,
): void {
  const scale = view.zoom * view.pixelRatio;
  const left = view.left;
  const top = view.top + band.top / scale;
  for (const group of groups) {
    raster.beginStroke(group.color, group.width * view.pixelRatio);
    for (const link of group.links) {
      const source = 2 * ends[2 * link];
      const target = 2 * ends[2 * link + 1];
      raster.addLine(
        (positions[source] - left) * scale,
        (positions[source + 1] - top) * scale,
        (positions[target] - left) * scale,
        (positions[target + 1] - top) * scale,
      );
    }
  }
  for (let node = 0; node < nodes.radii.length; node++) {
    const color = nodes.colors[nodes.colorOf[node]];
    const x = (positions[2 * node] - left) * scale;
    const y = (positions[2 * node + 1] - top) * scale;
    if (color) raster.addCircle(x, y, nodes.radii[node] * scale, color);
  }
  raster.render(pixels);
}

/**
 * Draws the bands `pictures` on `context`, whose transform maps graph units to device pixels as
 * `view` shows them. A picture of `view` is copied pixel for pixel; one of an earlier view (the
 * user has zoomed or panned since) is scaled and moved to where its links lie now, until the link
 * workers have drawn them for this view.
 */
export function drawLinkPictures(context: CanvasRenderingContext2D, pictures: LinkPicture[], view: LinkView): void {
  for (const { image, view: drawn, band } of pictures) {
    context.save();
    if (sameView(drawn, view)) {
      context.setTransform(1, 0, 0, 1, 0, 0);
      context.drawImage(image, 0, band.top);
    } else {
      const scale = drawn.zoom * drawn.pixelRatio;
      context.drawImage(image, drawn.left, drawn.top + band.top / scale, pictureSize(drawn).width / scale, band.height / scale);
    }
    context.restore();
  }
}
