// The page's side of the link workers: each draws one band of rows of the picture of the links
// and nodes, so that a large graph is drawn on several cores at once. A drawing is asked of every
// worker at once, at one set of positions, and shown once each has answered, so that the bands
// shown together always show one layout. Two drawings may be under way, so that a worker has the
// next at hand while the page is busy; whatever changes meanwhile (positions, view, style) is drawn
// next, the newest only, so the drawing never falls behind.
import { bandsOf, pictureSize, type Band, type LinkFrame, type LinkPicture, type LinkRequest, type LinkView, type PictureStyle } from "./linkPainter";

/** How many link workers to start on a processor of `cores` cores: those left beside the page and the layout, one to four. */
export const linkWorkerCount = (cores: number) => Math.min(4, Math.max(1, cores - 2));

/** Drawings asked for and not yet answered whole, at the most. */
const DRAWINGS_UNDER_WAY = 2;

/** A drawing under way: what it was asked for, and the bands' pixels answered so far. */
interface Drawing {
  sequence: number;
  generation: number;
  positions: Float32Array;
  view: LinkView;
  bands: Band[];
  pixels: (Uint8ClampedArray<ArrayBuffer> | null)[];
  waiting: number;
}

export class LinkBands {
  private readonly workers: Worker[];
  /** Per worker: pixels it answered, handed back to be drawn into again. */
  private readonly spare: Uint8ClampedArray<ArrayBuffer>[][];
  /** Per band: the canvas its pixels are put on, kept from drawing to drawing. */
  private readonly canvases: HTMLCanvasElement[] = [];
  private generation = 0;
  private sequence = 0;
  private view: LinkView | null = null;
  private positions: Float32Array | null = null;
  /** The drawings under way, oldest first. */
  private drawings: Drawing[] = [];
  /** The newest drawing handed to `onDrawn`: older ones that end later are let go. */
  private shown = 0;
  /** Something has changed since the last drawing was asked for. */
  private stale = false;

  /**
   * Starts `count` link workers. `onDrawn` is called with each drawing of the current links: the
   * positions it was drawn at and its bands, top to bottom (none while the view has no area). The
   * bands' images are kept from drawing to drawing: each drawing shows in those of the one before.
   */
  constructor(
    count: number,
    private readonly onDrawn: (positions: Float32Array, pictures: LinkPicture[]) => void,
  ) {
    this.workers = Array.from({ length: count }, (_, index) => {
      const worker = new Worker(new URL("./linkWorker.ts", import.meta.url), { type: "module" });
      worker.addEventListener("message", (event: MessageEvent<LinkFrame>) => this.answered(index, event.data));
      return worker;
    });
    this.spare = this.workers.map(() => []);
  }

  /** New links, drawn with the nodes as `style` says, at `positions` until others come. */
  setData(ends: Uint32Array, style: PictureStyle, positions: Float32Array): void {
    this.generation++;
    this.send({ type: "data", ends, style });
    this.moveTo(positions);
  }

  /** How the current links and nodes are drawn from now on. */
  setStyle(style: PictureStyle): void {
    this.send({ type: "style", style });
    this.redraw();
  }

  setView(view: LinkView): void {
    this.view = view;
    this.redraw();
  }

  /** The nodes' x and y in turn, to draw the current links at. */
  moveTo(positions: Float32Array): void {
    this.positions = positions;
    this.redraw();
  }

  stop(): void {
    for (const worker of this.workers) worker.terminate();
    this.drawings = [];
  }

  private send(request: LinkRequest): void {
    for (const worker of this.workers) worker.postMessage(request);
  }

  private redraw(): void {
    this.stale = true;
    if (this.drawings.length < DRAWINGS_UNDER_WAY) this.draw();
  }

  private draw(): void {
    this.stale = false;
    const { view, positions } = this;
    if (!view || !positions) return;
    const sequence = ++this.sequence;
    const bands = bandsOf(view, this.workers.length);
    if (bands.length === 0) {
      this.shown = sequence;
      this.onDrawn(positions, []);
      return;
    }
    this.drawings.push({ sequence, generation: this.generation, positions, view, bands, pixels: bands.map(() => null), waiting: bands.length });
    bands.forEach((band, index) => {
      const pixels = this.spare[index].pop() ?? null;
      const request: LinkRequest = { type: "draw", sequence, positions, view, band, pixels };
      this.workers[index].postMessage(request, pixels ? [pixels.buffer] : []);
    });
  }

  private answered(index: number, frame: LinkFrame): void {
    const drawing = this.drawings.find((under) => under.sequence === frame.sequence);
    if (!drawing) return;
    drawing.pixels[index] = frame.pixels;
    if (--drawing.waiting > 0) return;
    this.drawings = this.drawings.filter((under) => under !== drawing);
    if (drawing.generation === this.generation && drawing.sequence > this.shown) {
      this.shown = drawing.sequence;
      this.onDrawn(drawing.positions, drawing.bands.map((band, at) => this.show(at, drawing.pixels[at], drawing.view, band)));
    }
    drawing.pixels.forEach((pixels, at) => pixels && this.spare[at].length < DRAWINGS_UNDER_WAY && this.spare[at].push(pixels));
    if (this.stale && this.drawings.length < DRAWINGS_UNDER_WAY) this.draw();
  }

  /** Puts the pixels of band `index` on its canvas, and answers the picture. */
  private show(index: number, pixels: Uint8ClampedArray<ArrayBuffer> | null, view: LinkView, band: Band): LinkPicture {
    const canvas = (this.canvases[index] ??= document.createElement("canvas"));
    const { width } = pictureSize(view);
    if (canvas.width !== width || canvas.height !== band.height) [canvas.width, canvas.height] = [width, band.height];
    // In memory, as the canvas it is drawn on.
    const context = canvas.getContext("2d", { willReadFrequently: true });
    if (context && pixels) context.putImageData(new ImageData(pixels, width, band.height), 0, 0);
    return { image: canvas, view, band };
  }
}
