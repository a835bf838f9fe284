// Outlines of the edited text, built off the page's thread: parsing a long note whole takes far
// longer than a keystroke, and a key typed meanwhile would wait for all of it. The worker gets one
// text at a time; a text asked for while it is busy waits, and a later one takes its place, so
// the worker never works through texts that are already out of date.
import { renderedOutline, type OutlineEntry } from "./outline";

/** A text whose outline is wanted (front matter removed), numbered in the order asked. */
export interface OutlineRequest {
  id: number;
  markdown: string;
}

/** The outline of the text of the request with the same id. */
export interface OutlineReply {
  id: number;
  outline: OutlineEntry[];
}

/** The part of a worker the builder uses; tests stand in for it. */
export interface OutlinePort {
  postMessage(request: OutlineRequest): void;
  addEventListener(type: "message", listener: (event: MessageEvent<OutlineReply>) => void): void;
  addEventListener(type: "error", listener: () => void): void;
  terminate(): void;
}

/** A worker running `extractOutline` (see outlineWorker.ts). */
export function startOutlineWorker(): OutlinePort {
  return new Worker(new URL("./outlineWorker.ts", import.meta.url), { type: "module" });
}

export class OutlineBuilder {
  private asked = 0;
  /** The id of the text whose outline was handed over last. */
  private shown = 0;
  /** Answers for texts asked before this id belong to a note no longer open. */
  private firstOfNote = 0;
  private busy = false;
  private waiting: OutlineRequest | null = null;

  /** `onOutline` receives outlines, never one of an earlier text than the one it received last. */
  constructor(
    private readonly port: OutlinePort,
    private readonly onOutline: (outline: OutlineEntry[]) => void,
  ) {
    port.addEventListener("message", (event) => {
      this.busy = false;
      this.handOver(event.data.id, event.data.outline);
      this.sendWaiting();
    });
    // The text the worker failed on gets no outline; the next one is still asked for.
    port.addEventListener("error", () => {
      this.busy = false;
      this.sendWaiting();
    });
  }

  /**
   * Asks for the outline of `markdown` (front matter removed), a text later than every one asked
   * for before; `newNote` when it is a newly opened note's, whose outline no answer for an earlier
   * note's text may replace. The text the rendered view has just parsed is answered at once.
   */
  request(markdown: string, newNote: boolean): void {
    const id = ++this.asked;
    if (newNote) this.firstOfNote = id;
    const rendered = renderedOutline(markdown);
    if (rendered) {
      this.waiting = null;
      this.handOver(id, rendered);
      return;
    }
    this.waiting = { id, markdown };
    this.sendWaiting();
  }

  stop(): void {
    this.port.terminate();
  }

  private handOver(id: number, outline: OutlineEntry[]): void {
    if (id < this.firstOfNote || id <= this.shown) return;
    this.shown = id;
    this.onOutline(outline);
  }

  private sendWaiting(): void {
    if (this.busy || this.waiting === null) return;
    this.port.postMessage(this.waiting);
    this.waiting = null;
    this.busy = true;
  }
}
