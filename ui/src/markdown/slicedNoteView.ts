// A rendered view's note, put into the page a slice at a time (see noteSlices.ts). Styling and
// laying out a 1 MB note whole holds the page for many seconds, so only the slices near what the
// view shows are in the document: each slice is a box of its own in the view's body, either
// filled with its HTML or empty at the height its source suggests, and fills as the view
// scrolls near it. The first screen is filled at once; the HTML of every other slice is rendered
// in the background, in short turns that leave the page answering, while the scrolling
// container says aria-busy="true". Once it is done, every part of the note is at hand: scrolling
// to a heading fills its slice first, and the print copy holds the whole note.
//
// A slice filled above what the view shows would push the text in view down by the difference
// between its height and the estimate: the view is scrolled by that difference, so the text in
// view stays where it is (the engine's own scroll anchoring is off for the view, see
// markdown.css). Such scrolls are the view's own: `ownScroll` tells them from the user's.
//
// A new text (typing in the split view) is cut into slices again; the boxes are kept by position,
// each filled box keeps its HTML until the slice's new HTML differs, so only what changed is
// put into the page again, the filled slices first.
import { contentId } from "./contentAttributes";
import { escapeHtml } from "./escapeHtml";
import type { NoteSlice } from "./noteSlices";

/** The class of a slice's box. */
export const SLICE_CLASS = "note-slice";

/** Diagrams wait this long after a slice's HTML is in place, so quick successive renders draw nothing twice. */
export const DIAGRAM_DELAY_MS = 30;

// What the view fills at once: this many times its own height, for the first screen and a scroll.
const FIRST_SCREENS = 2;
// Slices within one view height above or below what the view shows are filled.
const NEAR_VIEW_MARGIN = "100% 0px";
// The height of a row of source (see noteSlices.ts) before the first filled slices tell the real one.
const FIRST_ROW_HEIGHT_PX = 24;
// The longest turn of background rendering, so that a key typed meanwhile waits no longer.
const TURN_MS = 12;

interface ShownSlice {
  slice: NoteSlice;
  box: HTMLDivElement;
  /** The HTML the box holds, or null while it stands empty at its estimated height. */
  html: string | null;
}

export interface SlicedNoteViewOptions {
  /** Draws the diagrams inside a slice that has just been filled. */
  drawDiagrams(element: HTMLElement): void;
}

export class SlicedNoteView {
  private shown: ShownSlice[] = [];
  private readonly byBox = new Map<Element, ShownSlice>();
  private readonly diagramTimers = new Map<Element, ReturnType<typeof setTimeout>>();
  private readonly observer: IntersectionObserver | null;
  private rowHeight = FIRST_ROW_HEIGHT_PX;
  private measured = false;
  /** The slices whose HTML is still to be rendered (and put in place when their box is filled). */
  private pending: ShownSlice[] = [];
  private turn: ReturnType<typeof setTimeout> | null = null;
  private ownScrollTop: number | null = null;
  private more = false;

  /** `scroller` is the view's scrolling container, `body` the element inside it that holds the note. */
  constructor(
    private readonly scroller: HTMLElement,
    private readonly body: HTMLElement,
    private readonly options: SlicedNoteViewOptions,
  ) {
    // Without an observer (a test's document) every slice is filled at once.
    this.observer =
      typeof IntersectionObserver === "undefined"
        ? null
        : new IntersectionObserver((entries) => this.fillIntersecting(entries), { root: scroller, rootMargin: NEAR_VIEW_MARGIN });
  }

  /**
   * Shows `slices`, the slices of the view's (new) text, in place of what the view showed; with
   * `more`, they are only the start of the text, and the view stays busy until it is shown whole.
   */
  show(slices: readonly NoteSlice[], more = false): void {
    if (this.turn !== null) clearTimeout(this.turn);
    this.more = more;
    const previous = this.shown;
    const first = previous.length === 0;
    this.shown = slices.map((slice, index) => {
      const kept = previous[index];
      if (!kept) return this.emptySlice(slice);
      kept.slice = slice;
      if (kept.html === null) kept.box.style.height = this.estimatedHeight(slice);
      return kept;
    });
    for (const gone of previous.slice(slices.length)) this.remove(gone);
    this.byBox.clear();
    for (const shown of this.shown) this.byBox.set(shown.box, shown);
    if (this.observer === null) this.shown.forEach((shown) => this.fill(shown));
    else if (first) this.fillFirstScreen();
    // The filled slices are rendered first: they are what the view shows.
    this.pending = [...this.shown.filter((shown) => shown.html !== null), ...this.shown.filter((shown) => shown.html === null)];
    this.renderPending();
  }

  /**
   * Scrolls the element with the content id of `id` (a heading's slug, or an id written in the
   * note) to the top, filling its slice first; answers whether there is one. The scroll is smooth
   * when every slice on the way is filled, else a jump: slices filled on the way would move the
   * element while a smooth scroll runs towards where it was.
   */
  scrollToId(id: string): boolean {
    const wanted = contentId(id);
    const target = this.shown.find((shown) => shown.slice.headingIds.includes(id)) ?? this.shown.find((shown) => shown.slice.html().includes(`id="${escapeHtml(wanted)}"`));
    if (!target) return false;
    const smooth = this.filledBetweenViewAnd(target);
    this.fill(target);
    const element = [...target.box.querySelectorAll("[id]")].find((candidate) => candidate.id === wanted);
    element?.scrollIntoView({ behavior: smooth ? "smooth" : "auto", block: "start" });
    return element !== undefined;
  }

  /** A copy of the scrolling container holding the whole note as one body, for printing; diagrams drawn in the view come along. */
  printCopy(): HTMLElement {
    const copy = this.scroller.cloneNode(false) as HTMLElement;
    copy.removeAttribute("aria-busy");
    const body = this.body.cloneNode(false) as HTMLElement;
    for (const shown of this.shown) {
      const html = shown.slice.html();
      if (shown.html === html) {
        for (const child of shown.box.childNodes) body.append(child.cloneNode(true));
      } else {
        // A template's content is inert: nothing in it loads before the copy is printed.
        const template = document.createElement("template");
        template.innerHTML = html;
        body.append(template.content);
      }
    }
    copy.append(body);
    return copy;
  }

  /** Whether the view shows no text yet. */
  isEmpty(): boolean {
    return this.shown.length === 0;
  }

  /** Whether the view's scroll now at `scrollTop` is one the view made itself (see above). */
  ownScroll(scrollTop: number): boolean {
    const own = this.ownScrollTop !== null && Math.abs(scrollTop - this.ownScrollTop) < 1;
    this.ownScrollTop = null;
    return own;
  }

  /** Stops every observer and timer and takes the slices out of the body. */
  dispose(): void {
    this.observer?.disconnect();
    if (this.turn !== null) clearTimeout(this.turn);
    for (const shown of this.shown) this.remove(shown);
    this.shown = [];
    this.byBox.clear();
    this.pending = [];
    this.scroller.removeAttribute("aria-busy");
  }

  private emptySlice(slice: NoteSlice): ShownSlice {
    const box = document.createElement("div");
    box.className = SLICE_CLASS;
    box.style.height = this.estimatedHeight(slice);
    this.body.append(box);
    this.observer?.observe(box);
    return { slice, box, html: null };
  }

  private remove(shown: ShownSlice): void {
    this.observer?.unobserve(shown.box);
    const timer = this.diagramTimers.get(shown.box);
    if (timer !== undefined) clearTimeout(timer);
    this.diagramTimers.delete(shown.box);
    shown.box.remove();
  }

  private estimatedHeight(slice: NoteSlice): string {
    return `${Math.max(1, Math.round(slice.rows * this.rowHeight))}px`;
  }

  /** Fills slices from the top until they cover the first screens, then sizes the empty ones by what those measured. */
  private fillFirstScreen(): void {
    const wanted = this.scroller.clientHeight * FIRST_SCREENS;
    let height = 0;
    let rows = 0;
    for (const shown of this.shown) {
      this.fill(shown);
      height += shown.box.offsetHeight;
      rows += shown.slice.rows;
      if (height >= wanted) break;
    }
    if (height > 0 && rows > 0) this.rowHeight = height / rows;
    this.measured = height > 0;
    for (const shown of this.shown) if (shown.html === null) shown.box.style.height = this.estimatedHeight(shown.slice);
  }

  private fillIntersecting(entries: IntersectionObserverEntry[]): void {
    for (const entry of entries) {
      const shown = entry.isIntersecting ? this.byBox.get(entry.target) : undefined;
      if (shown && shown.html === null) this.fill(shown);
    }
  }

  /** Puts the slice's current HTML in its box, keeping the text in view where it is. */
  private fill(shown: ShownSlice): void {
    const html = shown.slice.html();
    if (shown.html === html) return;
    const { box } = shown;
    const above = this.measured && box.getBoundingClientRect().top < this.scroller.getBoundingClientRect().top;
    const heightBefore = above ? box.offsetHeight : 0;
    const scrollTopBefore = this.scroller.scrollTop;
    box.style.height = "";
    box.innerHTML = html;
    shown.html = html;
    this.observer?.unobserve(box);
    if (above) {
      const grown = box.offsetHeight - heightBefore;
      // From where it was: at the end of the note, the engine has already moved a view whose
      // content shrank.
      if (grown !== 0) {
        this.scroller.scrollTop = scrollTopBefore + grown;
        this.ownScrollTop = this.scroller.scrollTop;
      }
    }
    this.drawDiagramsSoon(box);
  }

  private drawDiagramsSoon(box: HTMLElement): void {
    const waiting = this.diagramTimers.get(box);
    if (waiting !== undefined) clearTimeout(waiting);
    this.diagramTimers.set(
      box,
      setTimeout(() => {
        this.diagramTimers.delete(box);
        this.options.drawDiagrams(box);
      }, DIAGRAM_DELAY_MS),
    );
  }

  /** Whether every slice between the first one in view and `target` is filled. */
  private filledBetweenViewAnd(target: ShownSlice): boolean {
    const top = this.scroller.getBoundingClientRect().top;
    const inView = this.shown.findIndex((shown) => shown.box.getBoundingClientRect().bottom > top);
    const to = this.shown.indexOf(target);
    const [from, until] = inView < 0 ? [to, to] : [Math.min(inView, to), Math.max(inView, to)];
    return this.shown.slice(from, until + 1).every((shown) => shown.html !== null);
  }

  /**
   * Renders pending slices for one turn, refilling a filled box whose slice's HTML changed, and
   * leaves the rest to later turns; the view is busy until none is left.
   */
  private renderPending(): void {
    this.turn = null;
    const started = performance.now();
    while (this.pending.length > 0 && performance.now() - started < TURN_MS) {
      const shown = this.pending.shift()!;
      if (shown.html !== null) this.fill(shown);
      else shown.slice.html();
    }
    if (this.pending.length > 0) this.turn = setTimeout(() => this.renderPending(), 0);
    if (this.pending.length > 0 || this.more) this.scroller.setAttribute("aria-busy", "true");
    else this.scroller.removeAttribute("aria-busy");
  }
}
