import { beforeEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_ZOOM, PAGE_GAP, PdfViewer, RENDER_RADIUS } from "./viewer";

// pdf.js stood in for by a document of equal pages whose drawings are recorded: which page, at
// which scale, and how many page frames the viewer had made by then. Page 1's drawing can be held.
const fake = vi.hoisted(() => {
  const PAGE = { width: 600, height: 800 };
  const state = {
    pageCount: 0,
    frames: () => 0,
    draws: [] as { page: number; scale: number; frames: number }[],
    holdFirst: null as Promise<void> | null,
    // Each page drawing's switch for waiting for animation frames between its slices, as pdf.js keeps it.
    frameSwitches: [] as { page: number; scale: number; internal: { _useRequestAnimationFrame: boolean } }[],
  };
  const page = (number: number) => ({
    getViewport: ({ scale }: { scale: number }) => ({ width: PAGE.width * scale, height: PAGE.height * scale, scale }),
    render: ({ viewport }: { viewport: { scale: number } }) => {
      state.draws.push({ page: number, scale: viewport.scale, frames: state.frames() });
      const held = number === 1 && state.holdFirst;
      const internal = { _useRequestAnimationFrame: true };
      state.frameSwitches.push({ page: number, scale: viewport.scale, internal });
      return { promise: held || Promise.resolve(), cancel: () => {}, _internalRenderTask: internal };
    },
    streamTextContent: () => ({}),
    cleanup: () => {},
  });
  return { PAGE, state, page };
});

vi.mock("pdfjs-dist", () => {
  class PDFWorker {
    promise = Promise.resolve();
    static create = () => new PDFWorker();
  }
  return {
    GlobalWorkerOptions: {},
    PDFWorker,
    PDFDataRangeTransport: class {},
    RenderingCancelledException: class extends Error {},
    TextLayer: class {
      render = () => Promise.resolve();
      cancel = () => {};
    },
    getDocument: () => ({
      promise: Promise.resolve({
        numPages: fake.state.pageCount,
        getPage: async (number: number) => fake.page(number),
        destroy: async () => {},
      }),
      destroy: async () => {},
    }),
  };
});

function makeViewer() {
  const viewport = document.createElement("div");
  const pages = document.createElement("div");
  const thumbnails = document.createElement("div");
  viewport.append(pages);
  document.body.replaceChildren(viewport, thumbnails);
  viewport.scrollTo = vi.fn() as typeof viewport.scrollTo;
  fake.state.frames = () => pages.children.length;
  const viewer = new PdfViewer(viewport, pages, thumbnails, { onPageChange: () => {}, onLayout: () => {} });
  return { viewer, viewport, pages, thumbnails };
}

// Generous: every core may be busy.
const WAIT = { timeout: 20000 };
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("the viewer opening a long document", () => {
  beforeEach(() => {
    vi.stubGlobal("Worker", class {});  // the page's early worker is absent here
    fake.state.pageCount = 60;
    fake.state.draws = [];
    fake.state.holdFirst = null;
    fake.state.frameSwitches = [];
  });

  it("draws the first page in the only frame, then frames every page, its neighbours and the thumbnails", async () => {
    const { viewer, pages, thumbnails } = makeViewer();
    await viewer.open(new Uint8Array(8));
    await vi.waitFor(() => expect(thumbnails.querySelectorAll("canvas")).toHaveLength(60), WAIT);
    const pageDraws = fake.state.draws.filter((draw) => draw.scale === DEFAULT_ZOOM);
    expect(pageDraws[0]).toEqual({ page: 1, scale: DEFAULT_ZOOM, frames: 1 });
    expect(pageDraws.map((draw) => draw.page)).toEqual([1, 2, 3]);
    expect(pages.children).toHaveLength(60);
    expect((pages.children[59] as HTMLElement).style.height).toBe(`${fake.PAGE.height * DEFAULT_ZOOM}px`);
    expect(viewer.renderedCount()).toBe(RENDER_RADIUS + 1);
  });

  it("draws the first page on screen without waiting for animation frames, and the pages after it as pdf.js does", async () => {
    const { viewer, thumbnails } = makeViewer();
    await viewer.open(new Uint8Array(8));
    await vi.waitFor(() => expect(thumbnails.querySelectorAll("canvas")).toHaveLength(60), WAIT);
    await viewer.open(new Uint8Array(8));  // a document opened anew shows its first page the same way
    await vi.waitFor(() => expect(thumbnails.querySelectorAll("canvas")).toHaveLength(60), WAIT);
    const waits = fake.state.frameSwitches
      .filter((draw) => draw.scale === DEFAULT_ZOOM)
      .map((draw) => [draw.page, draw.internal._useRequestAnimationFrame]);
    expect(waits).toEqual([[1, false], [2, true], [3, true], [1, false], [2, true], [3, true]]);
    expect(fake.state.frameSwitches.filter((draw) => draw.scale !== DEFAULT_ZOOM).every((draw) => draw.internal._useRequestAnimationFrame)).toBe(true);
  });

  it("goes to a page whose frame is not made yet by making every frame first", async () => {
    let drawFirst = () => {};
    fake.state.holdFirst = new Promise<void>((resolve) => (drawFirst = resolve));
    const { viewer, viewport, pages } = makeViewer();
    await viewer.open(new Uint8Array(8));
    await settle();
    expect(pages.children).toHaveLength(1);
    viewer.goTo(40);
    expect(pages.children).toHaveLength(60);
    expect(viewport.scrollTo).toHaveBeenCalledWith({ top: 39 * (fake.PAGE.height * DEFAULT_ZOOM + PAGE_GAP), behavior: "smooth" });
    expect(viewer.currentPage).toBe(40);
    drawFirst();
    await vi.waitFor(() => expect(viewer.renderedCount()).toBe(RENDER_RADIUS + 1), WAIT);
    expect(pages.children).toHaveLength(60);
  });
});
