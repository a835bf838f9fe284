// A picture of straight, anti-aliased lines, drawn into a typed array without a canvas. Tens of
// thousands of long, thin, translucent links make one path that the engine's canvas fills in a
// tenth of a second without a GPU; here each line costs at most the pixels it crosses.
//
// Lines are drawn in strokes, as a canvas strokes a path: the lines of one stroke share a colour,
// and where they overlap the colour is laid once: the stroke's coverage of a pixel is the sum of
// its lines' coverages, up to the whole pixel. The stroke is then blended over the picture
// (source-over).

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

/** Coverage is kept in 256 steps: 255 is a pixel covered whole. */
const FULL = 255;

/**
 * How a line is walked: along its longer (major) axis, a pixel at a time. The coverage of the
 * pixel at major m and minor n is at m × majorStride + n × minorStride.
 */
interface Axes {
  majorSize: number;
  minorSize: number;
  majorStride: number;
  minorStride: number;
}

/** One stroke's coverage of the picture, and its colour once it is ended. */
class Stroke {
  /** Coverage of each pixel, row by row. */
  readonly coverage: Uint8ClampedArray;
  /** The stroke's alpha at each coverage, once it is ended. */
  readonly alphaAt = new Float32Array(FULL + 1);
  color: Rgba = { red: 0, green: 0, blue: 0, alpha: 0 };
  /** The rows the stroke may have covered. */
  firstRow = Number.POSITIVE_INFINITY;
  lastRow = -1;

  constructor(readonly width: number, height: number) {
    this.coverage = new Uint8ClampedArray(width * height);
  }

  end(color: Rgba): void {
    this.color = color;
    for (let step = 0; step <= FULL; step++) this.alphaAt[step] = (color.alpha * step) / FULL;
  }

  /** Covers nothing again. */
  reset(): void {
    if (this.firstRow <= this.lastRow) this.coverage.fill(0, this.firstRow * this.width, (this.lastRow + 1) * this.width);
    this.firstRow = Number.POSITIVE_INFINITY;
    this.lastRow = -1;
  }
}

export class LinkRaster {
  /** The strokes of the picture being drawn, ended ones first; kept from picture to picture. */
  private readonly strokes: Stroke[] = [];
  private ended = 0;
  private current: Stroke;
  private readonly alongX: Axes;
  private readonly alongY: Axes;

  /** A picture of `width` × `height` pixels, without strokes. */
  constructor(
    readonly width: number,
    readonly height: number,
  ) {
    this.current = this.strokeAt(0);
    this.alongX = { majorSize: width, minorSize: height, majorStride: 1, minorStride: width };
    this.alongY = { majorSize: height, minorSize: width, majorStride: width, minorStride: 1 };
  }

  /**
   * Adds the line from (ax, ay) to (bx, by), in pixels from the picture's top left corner, to the
   * current stroke: `lineWidth` pixels wide, its ends cut square at the end points. Whatever lies
   * outside the picture is left out; a line with an end that is not a finite number, or of zero
   * length, adds nothing.
   */
  addLine(ax: number, ay: number, bx: number, by: number, lineWidth: number): void {
    if (!(Number.isFinite(ax) && Number.isFinite(ay) && Number.isFinite(bx) && Number.isFinite(by))) return;
    if (!(lineWidth > 0)) return;
    // Clipped to the picture and a margin wider than the line's half width, so that what is cut
    // away could not have reached a pixel.
    const margin = lineWidth + 1;
    const dx = bx - ax;
    const dy = by - ay;
    if (dx === 0 && dy === 0) return;
    let from = 0;
    let to = 1;
    if (dx === 0) {
      if (ax < -margin || ax > this.width + margin) return;
    } else {
      const enter = (-margin - ax) / dx;
      const leave = (this.width + margin - ax) / dx;
      from = Math.max(from, Math.min(enter, leave));
      to = Math.min(to, Math.max(enter, leave));
    }
    if (dy === 0) {
      if (ay < -margin || ay > this.height + margin) return;
    } else {
      const enter = (-margin - ay) / dy;
      const leave = (this.height + margin - ay) / dy;
      from = Math.max(from, Math.min(enter, leave));
      to = Math.min(to, Math.max(enter, leave));
    }
    if (!(from < to)) return;
    const x0 = ax + from * dx;
    const y0 = ay + from * dy;
    const x1 = ax + to * dx;
    const y1 = ay + to * dy;

    const half = lineWidth / 2;
    const reach = Math.SQRT2 * half + 1;
    const stroke = this.current;
    stroke.firstRow = Math.min(stroke.firstRow, Math.max(0, Math.floor(Math.min(y0, y1) - reach)));
    stroke.lastRow = Math.max(stroke.lastRow, Math.min(this.height - 1, Math.floor(Math.max(y0, y1) + reach)));

    // Across its major axis, each step covers the pixels that the line's cross-section spans
    // there: its width times the secant of the line's angle to the axis.
    if (Math.abs(dx) >= Math.abs(dy)) {
      const slope = dy / dx;
      const spread = half * Math.sqrt(1 + slope * slope);
      if (x0 <= x1) this.walk(x0, x1, y0, slope, spread, this.alongX);
      else this.walk(x1, x0, y1, slope, spread, this.alongX);
    } else {
      const slope = dx / dy;
      const spread = half * Math.sqrt(1 + slope * slope);
      if (y0 <= y1) this.walk(y0, y1, x0, slope, spread, this.alongY);
      else this.walk(y1, y0, x1, slope, spread, this.alongY);
    }
  }

  /** Ends the current stroke in `color`; the lines added from now on form the next one. */
  endStroke(color: Rgba): void {
    this.current.end(color);
    this.ended++;
    this.current = this.strokeAt(this.ended);
  }

  /**
   * Draws the ended strokes over a transparent picture, each in turn, into `pixels`: four bytes a
   * pixel (red, green, blue, alpha), not premultiplied, as ImageData holds them, width × height
   * pixels. The next lines start a new picture; lines of a stroke not yet ended are left out.
   */
  render(pixels: Uint8ClampedArray): void {
    const { width } = this;
    // The same bytes, a pixel at a time (signed: the engines keep such words as integers).
    const words = new Int32Array(pixels.buffer, pixels.byteOffset, width * this.height);
    words.fill(0);
    // Blended with their alpha already multiplied in, a word a pixel, so that each channel is
    // scaled alike whatever the byte order; the alpha is divided out once at the end.
    const laidAt = new Int32Array(FULL + 1);
    const laid = new Uint8ClampedArray(laidAt.buffer);
    const keptAt = new Int32Array(FULL + 1);
    let firstRow = this.height;
    let lastRow = -1;
    for (const stroke of this.strokes.slice(0, this.ended)) {
      const { color, alphaAt, coverage } = stroke;
      for (let step = 0; step <= FULL; step++) {
        const alpha = alphaAt[step];
        laid.set([color.red * alpha, color.green * alpha, color.blue * alpha, alpha * FULL], step * 4);
        // Rounded down, so that a channel never carries into the next.
        keptAt[step] = Math.floor((1 - alpha) * 256);
      }
      firstRow = Math.min(firstRow, stroke.firstRow);
      lastRow = Math.max(lastRow, stroke.lastRow);
      for (let row = stroke.firstRow; row <= stroke.lastRow; row++) {
        for (let index = row * width, end = index + width; index < end; index++) {
          const covered = coverage[index];
          if (covered === 0) continue;
          const below = words[index];
          if (below === 0) {
            words[index] = laidAt[covered];
            continue;
          }
          const kept = keptAt[covered];
          const evenBytes = (Math.imul(below & 0xff00ff, kept) >>> 8) & 0xff00ff;
          const oddBytes = Math.imul((below >>> 8) & 0xff00ff, kept) & 0xff00ff00;
          words[index] = (laidAt[covered] + evenBytes + oddBytes) | 0;
        }
      }
    }
    for (let at = Math.max(0, firstRow) * width * 4, end = (lastRow + 1) * width * 4; at < end; at += 4) {
      const alpha = pixels[at + 3];
      if (alpha === 0 || alpha === FULL) continue;
      const scale = FULL / alpha;
      pixels[at] *= scale;
      pixels[at + 1] *= scale;
      pixels[at + 2] *= scale;
    }
    for (const stroke of this.strokes) stroke.reset();
    this.ended = 0;
    this.current = this.strokeAt(0);
  }

  /** The stroke kept at `index`, made when there is none yet. */
  private strokeAt(index: number): Stroke {
    this.strokes[index] ??= new Stroke(this.width, this.height);
    return this.strokes[index];
  }

  /**
   * Covers the line from `start` to `end` along the major axis (start ≤ end), which crosses the
   * minor axis at `offset` at `start` and moves `slope` across per pixel along; at each step the
   * line reaches `spread` to either side across.
   */
  private walk(start: number, end: number, offset: number, slope: number, spread: number, axes: Axes): void {
    const first = Math.max(0, Math.floor(start));
    const last = Math.min(axes.majorSize - 1, Math.floor(end));
    if (first > last) return;
    // The pixels at either end are covered in part along the major axis.
    this.coverEnd(first, start, Math.min(end, first + 1), start, offset, slope, spread, axes);
    if (last > first) this.coverEnd(last, last, end, start, offset, slope, spread, axes);
    if (last - first < 2) return;
    // Between them, in fixed point: the line's top edge across in 1/65536 of a pixel, its
    // thickness across in 1/256.
    const thickness = Math.round(2 * spread * 256);
    const step = Math.round(slope * 65536);
    const top = Math.round((offset + (first + 1.5 - start) * slope - spread) * 65536);
    // A cross-section under two pixels thick, the usual, covers two or three pixels across.
    if (thickness < 512) this.walkThin(first + 1, last, top, step, thickness, axes);
    else this.walkWide(first + 1, last, top, step, thickness, axes);
  }

  /**
   * Covers the pixels from `first` to before `end` along a line under two pixels thick across:
   * `top` is its top edge across at `first` (1/65536 of a pixel), `step` how far that moves per
   * pixel along, `thickness` its thickness across (1/256 of a pixel).
   */
  private walkThin(first: number, end: number, top: number, step: number, thickness: number, axes: Axes): void {
    const { coverage } = this.current;
    const { minorSize, majorStride, minorStride } = axes;
    for (let major = first; major < end; major++, top += step) {
      const minor = top >> 16;
      if (minor < 0 || minor + 3 > minorSize) {
        this.coverAcross(major * majorStride, top, thickness, minorSize, minorStride);
        continue;
      }
      // The covered part of each of the three pixels across: the first from the top edge to its
      // own far side, the second whole or to the bottom edge, the third what is left.
      const near = Math.min(256 - ((top >> 8) & 255), thickness);
      const middle = Math.min(thickness - near, 256);
      const index = major * majorStride + minor * minorStride;
      coverage[index] += near;
      coverage[index + minorStride] += middle;
      coverage[index + 2 * minorStride] += thickness - near - middle;
    }
  }

  /** `walkThin` for a line of any thickness, every pixel along walked. */
  private walkWide(first: number, end: number, top: number, step: number, thickness: number, axes: Axes): void {
    for (let major = first; major < end; major++, top += step) {
      this.coverAcross(major * axes.majorStride, top, thickness, axes.minorSize, axes.minorStride);
    }
  }

  /**
   * Covers the pixels across from `base` (the pixel at minor 0) that a cross-section `thickness`
   * thick (1/256 of a pixel) starting at `top` (1/65536 of a pixel) spans, inside the picture.
   */
  private coverAcross(base: number, top: number, thickness: number, minorSize: number, minorStride: number): void {
    const { coverage } = this.current;
    let left = thickness;
    let share = 256 - ((top >> 8) & 255);
    for (let minor = top >> 16; left > 0; minor++) {
      const covered = Math.min(share, left);
      if (minor >= 0 && minor < minorSize) coverage[base + minor * minorStride] += covered;
      left -= covered;
      share = 256;
    }
  }

  /**
   * Covers the pixel-wide step `major` at an end of the line, where the line runs from `low` to
   * `high` along the major axis; the line starts at `start` across at `offset`.
   */
  private coverEnd(major: number, low: number, high: number, start: number, offset: number, slope: number, spread: number, axes: Axes): void {
    const share = high - low;
    if (share <= 0) return;
    const center = offset + ((low + high) / 2 - start) * slope;
    const top = center - spread;
    const bottom = center + spread;
    const lastCovered = Math.min(axes.minorSize - 1, Math.floor(bottom));
    for (let minor = Math.max(0, Math.floor(top)); minor <= lastCovered; minor++) {
      const covered = Math.min(bottom, minor + 1) - Math.max(top, minor);
      this.current.coverage[major * axes.majorStride + minor * axes.minorStride] += Math.round(covered * share * FULL);
    }
  }

}
