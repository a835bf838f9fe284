import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { NoteSlice } from "./noteSlices";
import { DIAGRAM_DELAY_MS, SLICE_CLASS, SlicedNoteView } from "./slicedNoteView";

// The engine's observer as the view uses it: the test says which boxes come near view.
class FakeObserver {
  static current: FakeObserver;
  readonly observed = new Set<Element>();
  constructor(private readonly callback: IntersectionObserverCallback) {
    FakeObserver.current = this;
  }
  observe(element: Element) {
    this.observed.add(element);
  }
  unobserve(element: Element) {
    this.observed.delete(element);
  }
  disconnect() {
    this.observed.clear();
  }
  comeNear(...elements: Element[]) {
    const entries = elements.map((target) => ({ target, isIntersecting: true }) as IntersectionObserverEntry);
    this.callback(entries, this as unknown as IntersectionObserver);
  }
}

/** A slice with fixed HTML, counting its renders. */
function slice(html: string, headingIds: string[] = [], rows = 10): NoteSlice & { renders: number } {
  return {
    rows,
    headingIds,
    renders: 0,
    html() {
      this.renders++;
      return html;
    },
  };
}

const sections = (count: number, text = "text") =>
  Array.from({ length: count }, (_, index) => slice(`<h2 id="user-content-s${index}">S${index}</h2><p>${text} ${index}</p>`, [`s${index}`]));

let scroller: HTMLDivElement;
let body: HTMLDivElement;
let drawn: Element[];
let view: SlicedNoteView;

const boxes = () => [...body.children] as HTMLElement[];
const filled = () => boxes().map((box) => box.childElementCount > 0);

beforeEach(() => {
  vi.stubGlobal("IntersectionObserver", FakeObserver);
  scroller = document.createElement("div");
  body = document.createElement("div");
  scroller.append(body);
  document.body.append(scroller);
  drawn = [];
  view = new SlicedNoteView(scroller, body, { drawDiagrams: (element) => drawn.push(element) });
});

afterEach(() => {
  view.dispose();
  scroller.remove();
  vi.unstubAllGlobals();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("SlicedNoteView", () => {
  it("fills the first screen, and each other slice once it comes near view", () => {
    view.show(sections(4));
    expect(boxes().every((box) => box.className === SLICE_CLASS)).toBe(true);
    // A view without height (no layout here) fills the first slice only.
    expect(filled()).toEqual([true, false, false, false]);
    expect(boxes()[1].style.height).not.toBe("");
    FakeObserver.current.comeNear(boxes()[2]);
    expect(filled()).toEqual([true, false, true, false]);
    expect(boxes()[2].style.height).toBe("");
    expect(FakeObserver.current.observed.has(boxes()[2])).toBe(false);
    expect(boxes()[2].innerHTML).toBe('<h2 id="user-content-s2">S2</h2><p>text 2</p>');
  });

  it("renders the other slices' HTML in turns, busy until the last is done", () => {
    vi.useFakeTimers();
    // Each render takes 10 ms of the turn.
    let now = 0;
    vi.spyOn(performance, "now").mockImplementation(() => now);
    const slices = sections(6).map((shown) => ({ ...shown, html: () => ((now += 10), shown.html()) }));
    view.show(slices);
    expect(scroller.getAttribute("aria-busy")).toBe("true");
    vi.runAllTimers();
    expect(scroller.hasAttribute("aria-busy")).toBe(false);
    // Rendered, but still empty: none came near view.
    expect(filled()).toEqual([true, false, false, false, false, false]);
  });

  it("stays busy while it shows only the start of the text", () => {
    vi.useFakeTimers();
    view.show(sections(2), true);
    vi.runAllTimers();
    expect(scroller.getAttribute("aria-busy")).toBe("true");
    view.show(sections(6));
    vi.runAllTimers();
    expect(scroller.hasAttribute("aria-busy")).toBe(false);
    expect(boxes()).toHaveLength(6);
  });

  it("scrolls to a heading or an id written in the note, filling its slice first, smoothly only when the way is filled", () => {
    const scrolls: Array<[string, ScrollBehavior | undefined]> = [];
    Element.prototype.scrollIntoView = function (this: Element, options?: boolean | ScrollIntoViewOptions) {
      scrolls.push([this.id, typeof options === "object" ? options.behavior : undefined]);
    };
    const slices = [...sections(3), slice('<p><a id="user-content-anchor">here</a></p>')];
    view.show(slices);
    expect(view.scrollToId("s2")).toBe(true);
    expect(view.scrollToId("anchor")).toBe(true);
    expect(view.scrollToId("s0")).toBe(true);
    expect(view.scrollToId("missing")).toBe(false);
    expect(filled()).toEqual([true, false, true, true]);
    expect(scrolls).toEqual([
      ["user-content-s2", "auto"],
      ["user-content-anchor", "auto"],
      ["user-content-s0", "smooth"],
    ]);
  });

  it("prints the whole note as one body: filled slices as the view shows them, the others from their HTML", () => {
    scroller.className = "markdown-preview";
    body.className = "markdown-body";
    view.show(sections(3));
    boxes()[0].querySelector("p")!.textContent = "drawn in the view";
    const copy = view.printCopy();
    expect(copy.isConnected).toBe(false);
    expect(copy.className).toBe("markdown-preview");
    expect(copy.innerHTML).toBe(
      '<div class="markdown-body"><h2 id="user-content-s0">S0</h2><p>drawn in the view</p>' +
        '<h2 id="user-content-s1">S1</h2><p>text 1</p><h2 id="user-content-s2">S2</h2><p>text 2</p></div>',
    );
    expect(filled()).toEqual([true, false, false]);
  });

  it("takes a new text slice by slice: a filled slice is filled again only when its HTML changed", () => {
    view.show(sections(4));
    FakeObserver.current.comeNear(boxes()[1]);
    const [first, second, third] = boxes();
    const next = sections(3);
    next[1] = slice("<p>changed</p>");
    view.show(next);
    expect(boxes()).toEqual([first, second, third]);
    expect(filled()).toEqual([true, true, false]);
    expect(second.innerHTML).toBe("<p>changed</p>");
    expect(first.innerHTML).toBe('<h2 id="user-content-s0">S0</h2><p>text 0</p>');
    view.show([...next, ...sections(5).slice(3)]);
    expect(boxes()).toHaveLength(5);
    expect(filled()).toEqual([true, true, false, false, false]);
  });

  it("draws a slice's diagrams once, after its HTML has stayed in place for a moment", () => {
    vi.useFakeTimers();
    view.show([slice("<p>a</p>")]);
    vi.advanceTimersByTime(DIAGRAM_DELAY_MS - 1);
    view.show([slice("<p>b</p>")]);
    vi.advanceTimersByTime(DIAGRAM_DELAY_MS - 1);
    expect(drawn).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(drawn).toEqual([boxes()[0]]);
    view.show([slice("<p>b</p>")]);
    vi.runAllTimers();
    expect(drawn).toHaveLength(1);
  });

  it("keeps the text in view in place when a slice above it is filled, and tells that scroll from the user's", () => {
    let scrollTop = 1000;
    Object.defineProperty(scroller, "scrollTop", { get: () => scrollTop, set: (value: number) => (scrollTop = value), configurable: true });
    Object.defineProperty(scroller, "clientHeight", { value: 100, configurable: true });
    vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (this: HTMLElement) {
      return this.childElementCount > 0 ? 300 : Number.parseInt(this.style.height || "0", 10);
    });
    // Boxes lie 500 px apart from the view's top at -1000 down.
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      const index = boxes().indexOf(this);
      const top = index < 0 ? 0 : index * 500 - 1000;
      return { top, bottom: top + 500 } as DOMRect;
    });
    // The first slice, filled, measures 300 px for its 10 rows: the second's 4 rows are taken for 120.
    view.show(sections(4).map((shown, index) => ({ ...shown, rows: index === 1 ? 4 : 10 })));
    expect(boxes()[1].style.height).toBe("120px");
    FakeObserver.current.comeNear(boxes()[1], boxes()[3]);
    expect(scrollTop).toBe(1000 + 300 - 120);
    expect(view.ownScroll(scrollTop)).toBe(true);
    expect(view.ownScroll(scrollTop)).toBe(false);
  });

  it("takes its slices out and stops when disposed", () => {
    vi.useFakeTimers();
    view.show(sections(3));
    view.dispose();
    vi.runAllTimers();
    expect(boxes()).toEqual([]);
    expect(drawn).toEqual([]);
    expect(FakeObserver.current.observed.size).toBe(0);
  });
});
