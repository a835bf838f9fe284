// The page's side of the link workers: each draws one band of rows of the picture of the links,
// so that a large graph's links are drawn on several cores at once. A drawing is asked of every
// worker at once, at one set of positions, and the next only once each has answered, so that the
// bands shown together always show one layout. Whatever changes meanwhile (positions, view, style)
// is drawn next, the newest only, so the drawing never falls behind.
import { bandsOf, type LinkFrame, type LinkPicture, type LinkRequest, type LinkStyle, type LinkView } from "./linkPainter";

/** How many link workers to start on a processor of `cores` cores: those left beside the page and the layout, one to four. */
export const linkWorkerCount = (cores: number) => Math.min(4, Math.max(1, cores - 2));

/** A drawing under way: what it was asked for, and the bands answered so far. */
interface Drawing {
  sequence: number;
  generation: number;
  positions: Float32Array;
  pictures: (LinkPicture | null)[];
  waiting: number;
}

export class LinkBands {
  private readonly workers: Worker[];
  private generation = 0;
  private sequence = 0;
  private view: LinkView | null = null;
  private positions: Float32Array | null = null;
  private drawing: Drawing | null = null;
  /** Something has changed since the drawing under way was asked for. */
  private stale = false;

  /**
   * Starts `count` link workers. `onDrawn` is called with each drawing of the current links: the
   * positions it was drawn at and its bands, top to bottom (none while the view has no area).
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
  }

  /** New links, drawn as `style` says (one entry per link), at `positions` until others come. */
  setData(ends: Uint32Array, style: LinkStyle, positions: Float32Array): void {
    this.generation++;
    this.send({ type: "data", ends, style });
    this.moveTo(positions);
  }

  /** How the current links are drawn from now on. */
  setStyle(style: LinkStyle): void {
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
    this.drawing?.pictures.forEach((picture) => picture?.bitmap.close());
    this.drawing = null;
  }

  private send(request: LinkRequest): void {
    for (const worker of this.workers) worker.postMessage(request);
  }

  private redraw(): void {
    if (this.drawing) this.stale = true;
    else this.draw();
  }

  private draw(): void {
    this.stale = false;
    const { view, positions } = this;
    if (!view || !positions) return;
    const bands = bandsOf(view, this.workers.length);
    if (bands.length === 0) {
      this.onDrawn(positions, []);
      return;
    }
    const sequence = ++this.sequence;
    this.drawing = { sequence, generation: this.generation, positions, pictures: bands.map(() => null), waiting: bands.length };
    bands.forEach((band, index) => this.workers[index].postMessage({ type: "draw", sequence, positions, view, band } satisfies LinkRequest));
  }

  private answered(index: number, frame: LinkFrame): void {
    const drawing = this.drawing;
    if (!drawing || frame.sequence !== drawing.sequence) {
      frame.picture.bitmap.close();
      return;
    }
    drawing.pictures[index] = frame.picture;
    if (--drawing.waiting > 0) return;
    this.drawing = null;
    const pictures = drawing.pictures.filter((picture) => picture !== null);
    if (drawing.generation === this.generation) this.onDrawn(drawing.positions, pictures);
    else for (const picture of pictures) picture.bitmap.close();
    if (this.stale) this.draw();
  }
}
