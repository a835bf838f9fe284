// A picture of straight, anti-aliased lines and filled circles over them, drawn into typed arrays
// without a canvas. Tens of thousands of long, thin, translucent links make one path that the
// engine's canvas fills in a tenth of a second without a GPU, and thousands of nodes as many
// circles; here each line or circle costs only the pixels it covers.
//
// Lines are drawn in strokes of one colour and one width, and where lines of a stroke overlap they
// look as the engine's canvas draws them: lines up to a pixel wide are laid one over another, so
// that where many cross the colour deepens towards opaque; the area of wider lines is filled once,
// in the stroke's colour, however many cover it. The strokes are blended over one another in turn
// (source-over), and the circles over them in the order they were added.

/** A colour: red, green and blue from 0 to 255, alpha from 0 to 1. */
export interface Rgba {
  red: number;
  green: number;
  blue: number;
  alpha: number;
}

const HEX_COLOR = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i;
const FUNCTIONAL_COLOR = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*(?:,\s*([\d.]+)\s*)?\)$/i;

/** Reads a colour written as "#rrggbb", "rgb(r,g,b)" or "rgba(r,g,b,a)"; throws on anything else. */
export function parseColor(text: string): Rgba {
  const hex = HEX_COLOR.exec(text);
  if (hex) return { red: parseInt(hex[1], 16), green: parseInt(hex[2], 16), blue: parseInt(hex[3], 16), alpha: 1 };
  const functional = FUNCTIONAL_COLOR.exec(text);
  if (!functional) throw new Error(`not a colour: ${text}`);
  const channel = (value: string) => Math.min(255, Number(value));
  const alpha = functional[4] === undefined ? 1 : Math.min(1, Number(functional[4]));
  return { red: channel(functional[1]), green: channel(functional[2]), blue: channel(functional[3]), alpha };
}

/** Coverage of a pixel is counted in 256ths. */
const WHOLE = 256;
/** Steps of the table that turns a stroke's amount at a pixel into its alpha there. */
const ALPHA_STEPS = 1024;
/** The amount of lines laid over one another beyond which a pixel counts as opaque: 1 - e^-8 is 0.9997. */
const OPAQUE_DEPTH = 8;

/**
 * How a line is walked: along its longer (major) axis, a pixel at a time. The pixel at major m and
 * minor n is at m × majorStride + n × minorStride.
 */
interface Axes {
  majorSize: number;
  minorSize: number;
  majorStride: number;
  minorStride: number;
}

/**
 * One stroke of a picture: its colour, its lines' width, and the amount its lines lay on each
 * pixel. Where lines are laid over one another, the amount is their depth (the sum of
 * -ln(1 - alpha) of each), else it is the covered part of the pixel, up to the whole.
 */
class Stroke {
  readonly amount: Float32Array;
  /** What a line adds to the amount of a pixel it covers in part, by 256ths covered. */
  readonly added = new Float32Array(WHOLE + 1);
  /** The stroke's alpha at a pixel, by its amount there in `ALPHA_STEPS` steps up to `fullAmount`. */
  readonly alphaAt = new Float32Array(ALPHA_STEPS + 1);
  color: Rgba = { red: 0, green: 0, blue: 0, alpha: 0 };
  lineWidth = 1;
  fullAmount = 1;
  /** The rows the stroke may have covered. */
  firstRow = Number.POSITIVE_INFINITY;
  lastRow = -1;

  constructor(
    readonly width: number,
    height: number,
  ) {
    this.amount = new Float32Array(width * height);
  }

  begin(color: Rgba, lineWidth: number): void {
    this.color = color;
    this.lineWidth = lineWidth;
    const layered = lineWidth <= 1;
    this.fullAmount = layered ? OPAQUE_DEPTH : 1;
    for (let covered = 0; covered <= WHOLE; covered++) {
      const share = covered / WHOLE;
      this.added[covered] = layered ? -Math.log(1 - Math.min(share * color.alpha, 0.999999)) : share;
    }
    for (let step = 0; step <= ALPHA_STEPS; step++) {
      const amount = (step / ALPHA_STEPS) * this.fullAmount;
      this.alphaAt[step] = layered ? 1 - Math.exp(-amount) : amount * color.alpha;
    }
  }

  /** Covers nothing again. */
  reset(): void {
    if (this.firstRow <= this.lastRow) this.amount.fill(0, this.firstRow * this.width, (this.lastRow + 1) * this.width);
    this.firstRow = Number.POSITIVE_INFINITY;
    this.lastRow = -1;
  }
}

/** A part of a line, from and to as shares of its length from its start. */
interface LinePart {
  from: number;
  to: number;
}

/**
 * Narrows `part` of the line that starts at `start` and moves `delta` along one axis over its
 * length to where that axis lies within [low, high]; `part` is left empty (from ≥ to) when none does.
 */
function clipAxis(part: LinePart, start: number, delta: number, low: number, high: number): void {
  if (delta === 0) {
    if (start < low || start > high) part.to = part.from;
    return;
  }
  const enter = (low - start) / delta;
  const leave = (high - start) / delta;
  part.from = Math.max(part.from, Math.min(enter, leave));
  part.to = Math.min(part.to, Math.max(enter, leave));
}

/** A filled circle: its centre and radius in pixels, and its colour. */
interface Circle {
  x: number;
  y: number;
  radius: number;
  color: Rgba;
}

export class LinkRaster {
  /** The strokes of the picture being drawn, in order; kept from picture to picture. */
  private readonly strokes: Stroke[] = [];
  /** The circles of the picture being drawn, in order. */
  private circles: Circle[] = [];
  /** The part of the line being added that lies in the picture. */
  private readonly part: LinePart = { from: 0, to: 1 };
  private begun = 0;
  private readonly alongX: Axes;
  private readonly alongY: Axes;

  /** A picture of `width` × `height` pixels, without strokes. */
  constructor(
    readonly width: number,
    readonly height: number,
  ) {
    this.alongX = { majorSize: width, minorSize: height, majorStride: 1, minorStride: width };
    this.alongY = { majorSize: height, minorSize: width, majorStride: width, minorStride: 1 };
  }

  /** Starts a stroke: the lines added from now on are `lineWidth` pixels wide, in `color`. */
  beginStroke(color: Rgba, lineWidth: number): void {
    this.strokes[this.begun] ??= new Stroke(this.width, this.height);
    this.strokes[this.begun].begin(color, lineWidth);
    this.begun++;
  }

  /**
   * Adds the line from (ax, ay) to (bx, by), in pixels from the picture's top left corner, to the
   * current stroke, its ends cut square at the end points. Whatever lies outside the picture is
   * left out; a line before the first stroke, with an end that is not a finite number, or of zero
   * length adds nothing.
   */
  addLine(ax: number, ay: number, bx: number, by: number): void {
    const stroke = this.strokes[this.begun - 1];
    if (!stroke || !(stroke.lineWidth > 0)) return;
    // Clipped to the picture and a margin wider than the line's half width, so that what is cut
    // away could not have reached a pixel. Most lines of a band of rows lie wholly above or below it.
    const margin = stroke.lineWidth + 1;
    if ((ay < -margin && by < -margin) || (ay > this.height + margin && by > this.height + margin)) return;
    if (!(Number.isFinite(ax) && Number.isFinite(ay) && Number.isFinite(bx) && Number.isFinite(by))) return;
    const dx = bx - ax;
    const dy = by - ay;
    if (dx === 0 && dy === 0) return;
    const part = this.part;
    part.from = 0;
    part.to = 1;
    clipAxis(part, ax, dx, -margin, this.width + margin);
    clipAxis(part, ay, dy, -margin, this.height + margin);
    const { from, to } = part;
    if (!(from < to)) return;
    const x0 = ax + from * dx;
    const y0 = ay + from * dy;
    const x1 = ax + to * dx;
    const y1 = ay + to * dy;

    const half = stroke.lineWidth / 2;
    const reach = Math.SQRT2 * half + 1;
    stroke.firstRow = Math.min(stroke.firstRow, Math.max(0, Math.floor(Math.min(y0, y1) - reach)));
    stroke.lastRow = Math.max(stroke.lastRow, Math.min(this.height - 1, Math.floor(Math.max(y0, y1) + reach)));

    // Across its major axis, each step covers the pixels that the line's cross-section spans
    // there: its width times the secant of the line's angle to the axis.
    if (Math.abs(dx) >= Math.abs(dy)) {
      const slope = dy / dx;
      const spread = half * Math.sqrt(1 + slope * slope);
      if (x0 <= x1) this.walk(stroke, x0, x1, y0, slope, spread, this.alongX);
      else this.walk(stroke, x1, x0, y1, slope, spread, this.alongX);
    } else {
      const slope = dx / dy;
      const spread = half * Math.sqrt(1 + slope * slope);
      if (y0 <= y1) this.walk(stroke, y0, y1, x0, slope, spread, this.alongY);
      else this.walk(stroke, y1, y0, x1, slope, spread, this.alongY);
    }
  }

  /**
   * Adds a circle filled in `color` around (x, y) in pixels from the picture's top left corner,
   * to be laid over every stroke and the circles added before it. One with a coordinate or radius
   * that is not a finite positive number adds nothing.
   */
  addCircle(x: number, y: number, radius: number, color: Rgba): void {
    if (!(Number.isFinite(x) && Number.isFinite(y) && radius > 0 && Number.isFinite(radius))) return;
    if (x + radius < -1 || y + radius < -1 || x - radius > this.width + 1 || y - radius > this.height + 1) return;
    this.circles.push({ x, y, radius, color });
  }

  /**
   * Draws the strokes over a transparent picture, each in turn, then the circles, into `pixels`:
   * four bytes a pixel (red, green, blue, alpha), not premultiplied, as ImageData holds them,
   * width × height pixels. The next stroke or circle added starts a new picture.
   */
  render(pixels: Uint8ClampedArray): void {
    const { width } = this;
    // The same bytes, a pixel at a time (signed: the engines keep such words as integers). The
    // strokes are blended with their alpha multiplied in, so that each byte is scaled alike
    // whatever the byte order, and the alpha is divided out once at the end.
    const words = new Int32Array(pixels.buffer, pixels.byteOffset, width * this.height);
    words.fill(0);
    const laidAt = new Int32Array(ALPHA_STEPS + 1);
    const laid = new Uint8ClampedArray(laidAt.buffer);
    const keptAt = new Int32Array(ALPHA_STEPS + 1);
    let firstRow = this.height;
    let lastRow = -1;
    for (const stroke of this.strokes.slice(0, this.begun)) {
      const { color, alphaAt, amount } = stroke;
      for (let step = 0; step <= ALPHA_STEPS; step++) {
        const alpha = alphaAt[step];
        laid.set([color.red * alpha, color.green * alpha, color.blue * alpha, alpha * 255], step * 4);
        // Rounded down, so that a byte never carries into the next.
        keptAt[step] = Math.floor((1 - alpha) * 256);
      }
      const toStep = ALPHA_STEPS / stroke.fullAmount;
      firstRow = Math.min(firstRow, stroke.firstRow);
      lastRow = Math.max(lastRow, stroke.lastRow);
      for (let row = stroke.firstRow; row <= stroke.lastRow; row++) {
        for (let index = row * width, end = index + width; index < end; index++) {
          const laidAmount = amount[index];
          if (laidAmount === 0) continue;
          let step = (laidAmount * toStep + 0.5) | 0;
          if (step > ALPHA_STEPS) step = ALPHA_STEPS;
          const below = words[index];
          if (below === 0) {
            words[index] = laidAt[step];
            continue;
          }
          const kept = keptAt[step];
          const evenBytes = (Math.imul(below & 0xff00ff, kept) >>> 8) & 0xff00ff;
          const oddBytes = Math.imul((below >>> 8) & 0xff00ff, kept) & 0xff00ff00;
          words[index] = (laidAt[step] + evenBytes + oddBytes) | 0;
        }
      }
    }
    for (const circle of this.circles) {
      const [top, bottom] = this.fillCircle(pixels, circle);
      firstRow = Math.min(firstRow, top);
      lastRow = Math.max(lastRow, bottom);
    }
    this.circles = [];
    for (let at = Math.max(0, firstRow) * width * 4, end = (lastRow + 1) * width * 4; at < end; at += 4) {
      const alpha = pixels[at + 3];
      if (alpha === 0 || alpha === 255) continue;
      const scale = 255 / alpha;
      pixels[at] *= scale;
      pixels[at + 1] *= scale;
      pixels[at + 2] *= scale;
    }
    for (const stroke of this.strokes) stroke.reset();
    this.begun = 0;
  }

  /**
   * Lays `circle` over `pixels`, whose colours have their alpha multiplied in: each pixel is
   * covered by the part of it within the circle, taken as the circle's reach past the pixel's
   * centre (a circle under a pixel wide covers by its area). Answers the first and last rows it
   * may have covered.
   */
  private fillCircle(pixels: Uint8ClampedArray, { x, y, radius, color }: Circle): [number, number] {
    const top = Math.max(0, Math.floor(y - radius - 0.5));
    const bottom = Math.min(this.height - 1, Math.floor(y + radius + 0.5));
    const left = Math.max(0, Math.floor(x - radius - 0.5));
    const right = Math.min(this.width - 1, Math.floor(x + radius + 0.5));
    const tiny = radius < 0.5 ? Math.PI * radius * radius : 1;
    const reach = radius + 0.5;
    for (let row = top; row <= bottom; row++) {
      const dy = row + 0.5 - y;
      for (let column = left; column <= right; column++) {
        const dx = column + 0.5 - x;
        const distanceSquared = dx * dx + dy * dy;
        if (distanceSquared >= reach * reach) continue;
        const covered = Math.min(1, reach - Math.sqrt(distanceSquared)) * tiny;
        const alpha = covered * color.alpha;
        const kept = 1 - alpha;
        const at = (row * this.width + column) * 4;
        pixels[at] = color.red * alpha + pixels[at] * kept;
        pixels[at + 1] = color.green * alpha + pixels[at + 1] * kept;
        pixels[at + 2] = color.blue * alpha + pixels[at + 2] * kept;
        pixels[at + 3] = 255 * alpha + pixels[at + 3] * kept;
      }
    }
    return [top, bottom];
  }

  /**
   * Covers the line from `start` to `end` along the major axis (start ≤ end), which crosses the
   * minor axis at `offset` at `start` and moves `slope` across per pixel along; at each step the
   * line reaches `spread` to either side across.
   */
  private walk(stroke: Stroke, start: number, end: number, offset: number, slope: number, spread: number, axes: Axes): void {
    const first = Math.max(0, Math.floor(start));
    const last = Math.min(axes.majorSize - 1, Math.floor(end));
    if (first > last) return;
    // The pixels at either end are covered in part along the major axis (or whole, where the line
    // goes on beyond the picture).
    this.coverEnd(stroke, first, Math.max(start, first), Math.min(end, first + 1), start, offset, slope, spread, axes);
    if (last > first) this.coverEnd(stroke, last, last, Math.min(end, last + 1), start, offset, slope, spread, axes);
    if (last - first < 2) return;
    // Between them, in fixed point: the line's top edge across in 1/65536 of a pixel, its
    // thickness across in 256ths.
    const thickness = Math.round(2 * spread * WHOLE);
    const step = Math.round(slope * 65536);
    const top = Math.round((offset + (first + 1.5 - start) * slope - spread) * 65536);
    // A cross-section under two pixels thick, the usual, covers two or three pixels across.
    if (thickness < 2 * WHOLE) this.walkThin(stroke, first + 1, last, top, step, thickness, axes);
    else this.walkWide(stroke, first + 1, last, top, step, thickness, axes);
  }

  /**
   * Covers the pixels from `first` to before `end` along a line under two pixels thick across:
   * `top` is its top edge across at `first` (1/65536 of a pixel), `step` how far that moves per
   * pixel along, `thickness` its thickness across (256ths of a pixel).
   */
  private walkThin(stroke: Stroke, first: number, end: number, top: number, step: number, thickness: number, axes: Axes): void {
    const { amount, added } = stroke;
    const { minorSize, majorStride, minorStride } = axes;
    for (let major = first; major < end; major++, top += step) {
      const minor = top >> 16;
      if (minor < 0 || minor + 3 > minorSize) {
        this.coverAcross(stroke, major * majorStride, top, thickness, minorSize, minorStride);
        continue;
      }
      // The covered part of each of the pixels across: the first from the top edge to its own far
      // side, the second whole or to the bottom edge, the third (rarely covered) what is left.
      const near = WHOLE - ((top >> 8) & 255);
      const index = major * majorStride + minor * minorStride;
      if (near >= thickness) {
        amount[index] += added[thickness];
        continue;
      }
      amount[index] += added[near];
      const rest = thickness - near;
      if (rest <= WHOLE) {
        amount[index + minorStride] += added[rest];
        continue;
      }
      amount[index + minorStride] += added[WHOLE];
      amount[index + 2 * minorStride] += added[rest - WHOLE];
    }
  }

  /** `walkThin` for a line of any thickness. */
  private walkWide(stroke: Stroke, first: number, end: number, top: number, step: number, thickness: number, axes: Axes): void {
    for (let major = first; major < end; major++, top += step) {
      this.coverAcross(stroke, major * axes.majorStride, top, thickness, axes.minorSize, axes.minorStride);
    }
  }

  /**
   * Covers the pixels across from `base` (the pixel at minor 0) that a cross-section `thickness`
   * thick (256ths of a pixel) starting at `top` (1/65536 of a pixel) spans, inside the picture.
   */
  private coverAcross(stroke: Stroke, base: number, top: number, thickness: number, minorSize: number, minorStride: number): void {
    const { amount, added } = stroke;
    let left = thickness;
    let share = WHOLE - ((top >> 8) & 255);
    for (let minor = top >> 16; left > 0; minor++) {
      const covered = Math.min(share, left);
      if (minor >= 0 && minor < minorSize) amount[base + minor * minorStride] += added[covered];
      left -= covered;
      share = WHOLE;
    }
  }

  /**
   * Covers the pixel-wide step `major` at an end of the line, where the line runs from `low` to
   * `high` along the major axis; the line starts at `start` across at `offset`.
   */
  private coverEnd(stroke: Stroke, major: number, low: number, high: number, start: number, offset: number, slope: number, spread: number, axes: Axes): void {
    const share = high - low;
    if (share <= 0) return;
    const center = offset + ((low + high) / 2 - start) * slope;
    const top = center - spread;
    const bottom = center + spread;
    const lastCovered = Math.min(axes.minorSize - 1, Math.floor(bottom));
    for (let minor = Math.max(0, Math.floor(top)); minor <= lastCovered; minor++) {
      const covered = Math.min(bottom, minor + 1) - Math.max(top, minor);
      stroke.amount[major * axes.majorStride + minor * axes.minorStride] += stroke.added[Math.round(covered * share * WHOLE)];
    }
  }
}
