// The PDF viewer: pages laid out one under another at the zoom, only the pages near the current
// one rendered (canvas and selectable text), thumbnails, navigation and zoom.
import { GlobalWorkerOptions, PDFWorker, RenderingCancelledException, TextLayer, getDocument } from "pdfjs-dist";
import type { PDFDocumentProxy, PDFPageProxy, RenderTask } from "pdfjs-dist";

export const PAGE_GAP = 20;
export const RENDER_RADIUS = 2;
export const THUMBNAIL_SCALE = 0.2;
export const ZOOM_MIN = 0.25;
export const ZOOM_MAX = 5;
export const ZOOM_STEP = 0.25;
export const DEFAULT_ZOOM = 1.5;

/**
 * User-timing marks of the opening of a document, read by benchmarks: pdf.js's worker answering,
 * every byte of the document in the page, and pdf.js holding the document.
 */
export const OPENING_MARKS = {
  workerReady: "pdfannot-worker-ready",
  bytesComplete: "pdfannot-bytes-complete",
  documentOpen: "pdfannot-document-open",
} as const;

/** Where the page's first scripts leave the pdf.js worker they started. */
const EARLY_WORKER_GLOBAL = "__BRENLO_PDF_WORKER__";

// The worker, character maps and standard fonts lie beside the page.
GlobalWorkerOptions.workerSrc = new URL("./pdf.worker.min.mjs", document.baseURI).href;

/**
 * pdf.js draws a page in slices and starts each after the next animation frame, so that a page full
 * of pages stays responsive while one draws. A window that has just opened lays itself out and
 * paints its first frames 50 to 130 ms apart, and its first page would wait for two or three of
 * them with nothing on screen to respond to: that drawing goes on from slice to slice at once.
 * pdf.js turns the frames off this way for its own printing; it has no option for it.
 */
function drawWithoutWaitingForFrames(task: RenderTask): void {
  const internal = (task as unknown as { _internalRenderTask?: { _useRequestAnimationFrame?: unknown } })._internalRenderTask;
  if (internal && typeof internal._useRequestAnimationFrame === "boolean") internal._useRequestAnimationFrame = false;
}

export interface PageSize {
  width: number;
  height: number;
}

interface PageSlot {
  wrapper: HTMLDivElement;
  top: number;
  canvas: HTMLCanvasElement | null;
  textLayer: HTMLDivElement | null;
  renderTask: RenderTask | null;
  text: TextLayer | null;
  rendering: boolean;
}

export interface ViewerEvents {
  /** The current page changed (from scrolling or navigation). */
  onPageChange(page: number): void;
  /** The pages were laid out anew: the annotation layers must be ensured. */
  onLayout(wrappers: readonly HTMLDivElement[]): void;
  /** A page's canvas and text layer are in place. */
  onPageRendered?(page: number): void;
}

export class PdfViewer {
  doc: PDFDocumentProxy | null = null;
  zoom = DEFAULT_ZOOM;
  currentPage = 1;
  private sizes: PageSize[] = [];
  private slots: PageSlot[] = [];
  private pages = new Map<number, Promise<PDFPageProxy>>();
  private frameRequested = false;
  private generation = 0;
  private worker: PDFWorker | null = null;
  /** Whether the open document has a page on screen yet. */
  private pageShown = false;

  constructor(
    private readonly viewport: HTMLElement,
    private readonly pagesHost: HTMLElement,
    private readonly thumbnailsHost: HTMLElement,
    private readonly events: ViewerEvents,
  ) {
    viewport.addEventListener("scroll", () => this.requestUpdate(), { passive: true });
    window.addEventListener("resize", () => this.requestUpdate());
  }

  get pageCount(): number {
    return this.doc?.numPages ?? 0;
  }

  /** The size of a page at zoom 1 (the first page's until the page itself is known). */
  baseSize(page: number): PageSize {
    return this.sizes[page - 1] ?? this.sizes[0] ?? { width: 612, height: 792 };
  }

  wrapper(page: number): HTMLDivElement | null {
    return this.slots[page - 1]?.wrapper ?? null;
  }

  /** How many pages hold a canvas now. */
  renderedCount(): number {
    return this.slots.filter((slot) => slot.canvas !== null).length;
  }

  /** Starts pdf.js's worker (once), or takes the one the page started early, so that opening a document need not wait for it. */
  startWorker(): PDFWorker {
    const early: unknown = Reflect.get(window, EARLY_WORKER_GLOBAL);
    if (!this.worker) {
      this.worker = early instanceof Worker ? PDFWorker.create({ port: early }) : new PDFWorker();
      void this.worker.promise.then(() => performance.mark(OPENING_MARKS.workerReady), () => {});
    }
    return this.worker;
  }

  /**
   * Shows a document. pdf.js takes `data` over: the caller must not use it afterwards. Fails when
   * pdf.js cannot read the document or its first page.
   */
  async open(data: Uint8Array<ArrayBuffer>): Promise<void> {
    await this.close();
    const generation = this.generation;
    performance.mark(OPENING_MARKS.bytesComplete);
    const task = getDocument({
      data,
      worker: this.startWorker(),
      cMapUrl: new URL("./cmaps/", document.baseURI).href,
      cMapPacked: true,
      standardFontDataUrl: new URL("./standard_fonts/", document.baseURI).href,
      isEvalSupported: false,
    });
    let first: PDFPageProxy;
    try {
      this.doc = await task.promise;
      performance.mark(OPENING_MARKS.documentOpen);
      first = await this.page(1);
    } catch (error) {
      this.doc = null;
      void task.destroy();
      throw error;
    }
    const size = first.getViewport({ scale: 1 });
    this.sizes = Array.from({ length: this.doc.numPages }, () => ({ width: size.width, height: size.height }));
    this.layout(1);
    this.viewport.scrollTop = 0;
    void this.showRest(generation);
  }

  /**
   * The first page is drawn alone in its frame; the frames of the other pages (hundreds, for a
   * long document, whose making and styling would hold the first drawing back) are made after it,
   * then the pages around the current one, then the thumbnails.
   */
  private async showRest(generation: number): Promise<void> {
    await Promise.allSettled(this.update());
    if (generation !== this.generation) return;
    if (this.slots.length < this.pageCount) this.layout();
    await Promise.allSettled(this.update());
    await this.drawThumbnails(generation);
  }

  /** Closes the open document and removes its pages and thumbnails. */
  async close(): Promise<void> {
    this.releaseAll();
    this.generation += 1;
    const doc = this.doc;
    this.doc = null;
    this.pages.clear();
    this.pageShown = false;
    this.pagesHost.replaceChildren();
    this.thumbnailsHost.replaceChildren();
    this.slots = [];
    this.currentPage = 1;
    if (doc) await doc.destroy();
  }

  setZoom(zoom: number): boolean {
    const next = Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, Math.round(zoom / ZOOM_STEP) * ZOOM_STEP));
    if (next === this.zoom || !this.doc) return false;
    const slot = this.slots[this.currentPage - 1];
    const offset = slot ? slot.top - this.viewport.scrollTop : 0;
    this.zoom = next;
    this.releaseAll();
    this.layout();
    const moved = this.slots[this.currentPage - 1];
    if (moved) this.viewport.scrollTop = moved.top - offset;
    this.update();
    return true;
  }

  goTo(page: number): void {
    if (!this.doc) return;
    const target = Math.min(this.pageCount, Math.max(1, Math.round(page)));
    const slot = this.laidOutSlot(target);
    if (!slot) return;
    this.viewport.scrollTo({ top: slot.top, behavior: "smooth" });
    this.setCurrent(target);
  }

  /** Scrolls so that a point of a page (page units) sits a third of the way down the viewer. */
  reveal(page: number, y: number): void {
    const slot = this.laidOutSlot(page);
    if (!slot) return;
    this.viewport.scrollTo({ top: slot.top + y * this.zoom - this.viewport.clientHeight / 3, behavior: "smooth" });
  }

  private page(number: number): Promise<PDFPageProxy> {
    let page = this.pages.get(number);
    if (!page) {
      page = this.doc!.getPage(number);
      this.pages.set(number, page);
    }
    return page;
  }

  /** The frame of a page, making the frames of every page first when the first page is still alone. */
  private laidOutSlot(page: number): PageSlot | undefined {
    if (page > this.slots.length && this.slots.length < this.pageCount) this.layout();
    return this.slots[page - 1];
  }

  /** Places the frames of the first `count` pages (every page by default) at the zoom. */
  private layout(count = this.pageCount): void {
    while (this.slots.length > count) this.slots.pop()!.wrapper.remove();
    let top = 0;
    for (let index = 0; index < count; index += 1) {
      let slot = this.slots[index];
      if (!slot) {
        const wrapper = document.createElement("div");
        wrapper.className = "page";
        wrapper.dataset.page = String(index + 1);
        this.pagesHost.append(wrapper);
        slot = { wrapper, top: 0, canvas: null, textLayer: null, renderTask: null, text: null, rendering: false };
        this.slots.push(slot);
      }
      const size = this.baseSize(index + 1);
      slot.wrapper.style.width = `${size.width * this.zoom}px`;
      slot.wrapper.style.height = `${size.height * this.zoom}px`;
      slot.wrapper.style.setProperty("--total-scale-factor", String(this.zoom));
      slot.top = top;
      top += size.height * this.zoom + PAGE_GAP;
    }
    this.events.onLayout(this.slots.map((slot) => slot.wrapper));
    this.markActive();
  }

  private requestUpdate(): void {
    if (this.frameRequested) return;
    this.frameRequested = true;
    requestAnimationFrame(() => {
      this.frameRequested = false;
      this.update();
    });
  }

  /** Follows the scroll position: the current page, and which pages keep a rendering. */
  private update(): Promise<void>[] {
    if (!this.doc) return [];
    const middle = this.viewport.scrollTop + this.viewport.clientHeight / 2;
    let current = 1;
    for (let index = 0; index < this.slots.length && this.slots[index].top <= middle; index += 1) current = index + 1;
    this.setCurrent(current);
    const from = Math.max(1, current - RENDER_RADIUS);
    const to = Math.min(this.pageCount, current + RENDER_RADIUS);
    this.slots.forEach((slot, index) => {
      if (index + 1 < from || index + 1 > to) this.release(slot);
    });
    // The current page first: rendering its neighbours at the same time would only delay it.
    const first = this.render(current);
    const renders: Promise<void>[] = [first];
    for (let page = from; page <= to; page += 1) {
      if (page !== current) renders.push(first.then(() => this.render(page)));
    }
    return renders;
  }

  private setCurrent(page: number): void {
    if (page === this.currentPage) return;
    this.currentPage = page;
    this.markActive();
    this.events.onPageChange(page);
  }

  private markActive(): void {
    this.slots.forEach((slot, index) => slot.wrapper.classList.toggle("active", index + 1 === this.currentPage));
    for (const thumb of this.thumbnailsHost.children) {
      thumb.classList.toggle("active", (thumb as HTMLElement).dataset.page === String(this.currentPage));
    }
  }

  private inRange(page: number): boolean {
    return Math.abs(page - this.currentPage) <= RENDER_RADIUS;
  }

  private async render(pageNumber: number): Promise<void> {
    const slot = this.slots[pageNumber - 1];
    if (!slot || slot.canvas || slot.rendering) return;
    slot.rendering = true;
    const zoom = this.zoom;
    const generation = this.generation;
    try {
      const page = await this.page(pageNumber);
      this.learnSize(pageNumber, page);
      if (generation !== this.generation || !slot.rendering || !this.inRange(pageNumber)) return;
      const viewport = page.getViewport({ scale: zoom });
      const ratio = window.devicePixelRatio || 1;
      const canvas = document.createElement("canvas");
      canvas.width = Math.floor(viewport.width * ratio);
      canvas.height = Math.floor(viewport.height * ratio);
      canvas.className = "page-canvas";
      slot.renderTask = page.render({
        canvas,
        viewport,
        transform: ratio === 1 ? undefined : [ratio, 0, 0, ratio, 0, 0],
      });
      if (!this.pageShown) drawWithoutWaitingForFrames(slot.renderTask);
      await slot.renderTask.promise;
      slot.renderTask = null;
      if (generation !== this.generation || zoom !== this.zoom || !this.inRange(pageNumber) || !slot.wrapper.isConnected) {
        canvas.width = canvas.height = 0;
        return;
      }
      const textLayer = document.createElement("div");
      textLayer.className = "textLayer";
      slot.text = new TextLayer({ textContentSource: page.streamTextContent(), container: textLayer, viewport });
      slot.wrapper.prepend(canvas, textLayer);
      slot.canvas = canvas;
      slot.textLayer = textLayer;
      this.pageShown = true;
      this.events.onPageRendered?.(pageNumber);
      await slot.text.render();
    } catch (error) {
      if (!(error instanceof RenderingCancelledException)) console.error(`[renderPage] 第 ${pageNumber} 页渲染失败:`, error);
    } finally {
      slot.rendering = false;
    }
  }

  /** A page whose size differs from the first page's gets its own, and the pages below move. */
  private learnSize(pageNumber: number, page: PDFPageProxy): void {
    const { width, height } = page.getViewport({ scale: 1 });
    const known = this.sizes[pageNumber - 1];
    if (known && known.width === width && known.height === height) return;
    this.sizes[pageNumber - 1] = { width, height };
    this.layout(this.slots.length);
  }

  private release(slot: PageSlot): void {
    slot.renderTask?.cancel();
    slot.renderTask = null;
    slot.text?.cancel();
    slot.text = null;
    slot.rendering = false;
    if (slot.canvas) {
      // Giving the canvas no size hands its memory back at once.
      slot.canvas.width = slot.canvas.height = 0;
      slot.canvas.remove();
      slot.canvas = null;
    }
    slot.textLayer?.remove();
    slot.textLayer = null;
  }

  private releaseAll(): void {
    this.slots.forEach((slot) => this.release(slot));
  }

  private async drawThumbnails(generation: number): Promise<void> {
    for (let number = 1; number <= this.pageCount; number += 1) {
      if (generation !== this.generation) return;
      const holder = document.createElement("button");
      holder.type = "button";
      holder.className = "thumbnail";
      holder.dataset.page = String(number);
      holder.title = `第 ${number} 页`;
      holder.addEventListener("click", () => this.goTo(number));
      const label = document.createElement("span");
      label.textContent = String(number);
      this.thumbnailsHost.append(holder);
      try {
        const page = await this.page(number);
        const viewport = page.getViewport({ scale: THUMBNAIL_SCALE });
        const canvas = document.createElement("canvas");
        canvas.width = Math.floor(viewport.width);
        canvas.height = Math.floor(viewport.height);
        await page.render({ canvas, viewport }).promise;
        holder.append(canvas, label);
        if (!this.inRange(number)) page.cleanup();
      } catch (error) {
        if (generation === this.generation) console.error(`[thumbnail] 第 ${number} 页缩略图失败:`, error);
        holder.append(label);
      }
      if (number === this.currentPage) holder.classList.add("active");
    }
  }
}
