import { Editor } from "@tiptap/core";
import { NodeSelection, TextSelection, type Selection } from "@tiptap/pm/state";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FAR_BLOCK_CLASS, drawAllBlocks, scrollNodeToTop } from "./farBlocks";
import { writeKeptSource } from "./keptSource";
import { BodyLoader } from "./loadedSource";
import { wysiwygExtensions } from "../wysiwygExtensions";
import { blockMarkdown } from "../wysiwygMarkdown";

const SECTIONS = 40;
const NOTE = Array.from({ length: SECTIONS }, (_, index) => `## Section ${index + 1}\n\nText of section ${index + 1}.\n`).join("\n");
const VIEW_PX = 500;
// Every block drawn as it is stands this tall in the fake layout below; a box, as tall as its estimate.
const BLOCK_PX = 50;

let scroller: HTMLDivElement;
let editor: Editor;

const isBox = (element: Element | null) => element?.classList.contains(FAR_BLOCK_CLASS) ?? false;
const heightOf = (element: Element) => (isBox(element) ? parseFloat((element as HTMLElement).style.height) : BLOCK_PX);
const blocks = () => [...editor.view.dom.children];

function rect(top: number, height: number): DOMRect {
  return { top, bottom: top + height, height, y: top, left: 0, right: 0, width: 0, x: 0, toJSON: () => ({}) };
}

/** A layout of the editor's top-level blocks one under another, in a scrolling container VIEW_PX tall. */
function layOut(): void {
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    if (this === scroller) return rect(0, VIEW_PX);
    const all = blocks();
    const index = all.indexOf(this);
    if (index < 0) return rect(0, 0);
    let top = -scroller.scrollTop;
    for (const block of all.slice(0, index)) top += heightOf(block);
    return rect(top, heightOf(this));
  });
}

/** The note read in as the editor reads a long one: the first block at once, the rest as far blocks. */
function loadNote(): BodyLoader {
  const loader = new BodyLoader(editor, NOTE);
  loader.appendNext(1);
  loader.appendNext(Infinity, true);
  return loader;
}

/** The position of the top-level block holding `text`. */
function blockWith(text: string): number {
  let found = -1;
  editor.state.doc.forEach((block, at) => {
    if (found < 0 && block.textContent === text) found = at;
  });
  return found;
}

const drawnAsItIs = (at: number) => {
  const dom = editor.view.nodeDOM(at);
  return dom instanceof Element && !isBox(dom);
};

const nextFrame = () => new Promise((resolve) => requestAnimationFrame(resolve));

beforeEach(() => {
  // The editor draws far blocks as boxes only where the page has layout, which it tells by this.
  vi.stubGlobal("IntersectionObserver", class {});
  scroller = document.createElement("div");
  scroller.style.overflowY = "auto";
  document.body.append(scroller);
  const element = document.createElement("div");
  scroller.append(element);
  editor = new Editor({ element, extensions: wysiwygExtensions(), content: "" });
  layOut();
});

afterEach(() => {
  editor.destroy();
  scroller.remove();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("far blocks of a long note", () => {
  it("are boxes in the page while whole in the document, and come out as read when written", () => {
    const loader = loadNote();
    expect(blocks().filter(isBox).length).toBeGreaterThan(SECTIONS);
    expect(editor.view.dom.textContent).not.toContain(`Text of section ${SECTIONS}.`);
    expect(editor.getText()).toContain(`Text of section ${SECTIONS}.`);
    expect(writeKeptSource(loader.kept(), editor.state.doc, (block) => blockMarkdown(editor, block))).toBe(NOTE);
  });

  it.each<[string, (at: number, size: number) => Selection]>([
    ["the cursor in it", (at) => TextSelection.create(editor.state.doc, at + 2)],
    ["a selection ending in it", (at) => TextSelection.create(editor.state.doc, 2, at + 2)],
    ["the block selected whole", (at) => NodeSelection.create(editor.state.doc, at)],
  ])("is drawn as it is once a selection enters it: %s; an edit there changes the note by that edit only", (_case, select) => {
    const loader = loadNote();
    const at = blockWith("Text of section 30.");
    expect(drawnAsItIs(at)).toBe(false);
    editor.view.dispatch(editor.state.tr.setSelection(select(at, editor.state.doc.nodeAt(at)!.nodeSize)));
    expect(drawnAsItIs(at)).toBe(true);
    expect(drawnAsItIs(blockWith("Text of section 31."))).toBe(false);

    editor.view.dispatch(editor.state.tr.insertText("!", at + 1));
    const written = writeKeptSource(loader.kept(), editor.state.doc, (block) => blockMarkdown(editor, block));
    expect(written).toBe(NOTE.replace("Text of section 30.", "!Text of section 30."));
  });

  it.each([
    ["the cursor", false],
    ["the selection's head", true],
  ])("are passed over by the key to the note's end, which takes %s to the last line", (_case, shift) => {
    loadNote();
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, 2)));
    const key = new KeyboardEvent("keydown", { key: "End", ctrlKey: true, shiftKey: shift });
    editor.view.someProp("handleKeyDown", (handle) => handle(editor.view, key));
    const { doc, selection } = editor.state;
    expect(selection.head).toBe(doc.content.size - 1);
    expect(selection.anchor).toBe(shift ? 2 : doc.content.size - 1);
    expect(drawnAsItIs(blockWith(`Text of section ${SECTIONS}.`))).toBe(true);
  });

  it("are drawn as the view comes near them, the text at the top of the view staying where it is", async () => {
    loadNote();
    await nextFrame();
    await nextFrame();
    // What the first frames drew: the blocks within a view's height below the part shown.
    expect(drawnAsItIs(blockWith("Section 3"))).toBe(true);
    expect(drawnAsItIs(blockWith(`Section ${SECTIONS}`))).toBe(false);

    // Scrolled into the boxes: the block at the top of the view keeps its place as those around it are drawn.
    scroller.scrollTop = 2000;
    const index = blocks().findIndex((block) => block.getBoundingClientRect().bottom > 0);
    const top = blocks()[index].getBoundingClientRect().top;
    scroller.dispatchEvent(new Event("scroll"));
    await nextFrame();
    expect(isBox(blocks()[index])).toBe(false);
    expect(blocks()[index].getBoundingClientRect().top).toBeCloseTo(top, 0);

    scroller.scrollTop = blocks().reduce((height, block) => height + heightOf(block), 0) - VIEW_PX;
    scroller.dispatchEvent(new Event("scroll"));
    await nextFrame();
    expect(editor.view.dom.textContent).toContain(`Text of section ${SECTIONS}.`);
  });

  it("are drawn around the selection where it shows, the selection's block staying where it is", async () => {
    loadNote();
    await nextFrame();
    scroller.scrollTop = 2000;
    // A block in the lower part of the view, drawn as the cursor enters it, the boxes above it still boxes.
    const below = blocks().findIndex((block) => block.getBoundingClientRect().top > VIEW_PX / 2);
    const at = editor.view.posAtDOM(editor.view.dom, below);
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, at + 1)));
    expect(isBox(blocks()[below - 1])).toBe(true);
    const top = blocks()[below].getBoundingClientRect().top;

    scroller.dispatchEvent(new Event("scroll"));
    await nextFrame();
    expect(isBox(blocks()[below - 1])).toBe(false);
    expect(blocks()[below].getBoundingClientRect().top).toBeCloseTo(top, 0);
  });

  it("end in a block drawn as it is from the first frame, wherever the view is, also once an edit leaves another block last", async () => {
    loadNote();
    const lastBlock = () => editor.view.dom.lastElementChild;
    expect(isBox(lastBlock())).toBe(true);
    await nextFrame();
    expect(isBox(lastBlock())).toBe(false);
    expect(drawnAsItIs(blockWith(`Section ${SECTIONS}`))).toBe(false);

    const { doc } = editor.state;
    editor.view.dispatch(editor.state.tr.delete(doc.content.size - doc.lastChild!.nodeSize, doc.content.size));
    expect(isBox(lastBlock())).toBe(true);
    await nextFrame();
    expect(lastBlock()?.textContent).toBe(`Section ${SECTIONS}`);
  });

  it("takes a heading scrolled to out of its box, and jumps to it", () => {
    const scrolled = vi.fn<(options?: ScrollIntoViewOptions) => void>();
    Element.prototype.scrollIntoView = scrolled;
    loadNote();
    const at = blockWith("Section 35");
    scrollNodeToTop(editor, at);
    expect(drawnAsItIs(at)).toBe(true);
    expect(scrolled).toHaveBeenCalledWith({ block: "start" });
    expect(scrolled.mock.contexts[0]).toBe(editor.view.nodeDOM(at));
  });

  it("are all drawn for printing", () => {
    loadNote();
    drawAllBlocks(editor);
    expect(blocks().filter(isBox)).toEqual([]);
    expect(editor.view.dom.textContent).toContain(`Text of section ${SECTIONS}.`);
  });
});
