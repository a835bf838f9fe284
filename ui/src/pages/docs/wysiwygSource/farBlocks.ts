// Top-level blocks of the WYSIWYG editor drawn as empty boxes of about their height while they are
// far from what the editor shows. The engine styles and lays out every element in the page, and a
// long note's blocks hold tens of thousands: a block read in after the first screen is drawn as
// such a box (it is whole in the document, for find, copy, undo and saving) and drawn as it is once
// it comes within a view's height of the part shown, or the selection enters it. The note's last
// block is drawn as it is whatever the view shows: while the editor ended in a box, the engine spent
// the frame after every key in a walk over the editor's top-level elements, each step counting them
// (see the key profile in bench/docs/docs_bench.mjs).
//
// Drawing a block again is a transaction that changes nothing but a decoration on that block for
// that one transaction: the box's node view declines the update, and the editor draws the block
// anew. A block once drawn stays drawn. The text in view keeps its place when blocks around it are
// drawn (the engine has no scroll anchoring of its own): the selection's block where it shows, else
// the block at the top of the view.
//
// Where the page has no layout (a test's document) every block is drawn as it is.
import { Extension, type Editor } from "@tiptap/core";
import type { Node as ProseNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, Selection, TextSelection, type EditorState, type Transaction } from "@tiptap/pm/state";
import { Decoration, DecorationSet, type EditorView, type NodeView, type NodeViewConstructor } from "@tiptap/pm/view";
import { topLevelBlock } from "./changedBlocks";

/** The class of a block's box while it is drawn far. */
export const FAR_BLOCK_CLASS = "far-block";

interface Range {
  from: number;
  to: number;
  block: ProseNode;
}

interface Box {
  node: ProseNode;
  getPos(): number | undefined;
}

/** A top-level block kept in place while blocks around it are drawn: its position, and where it showed. */
interface Anchor {
  at: number;
  top: number;
}

/** The spec of the decoration that asks for a block, `block`, to be drawn as it is. */
interface DrawSpec {
  drawFarBlock: ProseNode;
}

const blockToDraw = (decoration: Decoration) => (decoration.spec as Partial<DrawSpec>).drawFarBlock;

const drawsBlock = (decorations: readonly Decoration[]) => decorations.some((decoration) => blockToDraw(decoration) !== undefined);

/** What a node view constructor answers for the editor to draw the node as usual (it takes no answer so). */
const AS_USUAL = null as unknown as NodeView;

const farBlocksKey = new PluginKey<DecorationSet>("farBlocks");

/** How wide and tall the editor's text runs, for a box's estimated height. */
interface TextMetrics {
  width: number;
  fontSize: number;
  lineHeight: number;
}

// Wide characters (CJK and the like) take about a font size across, others about half of it.
const WIDE_FROM = 0x2e80;

function textWidth(text: string, fontSize: number): number {
  let width = 0;
  for (let at = 0; at < text.length; at++) width += text.charCodeAt(at) >= WIDE_FROM ? fontSize : fontSize / 2;
  return width;
}

/** About how tall `block` is drawn: its text blocks' lines, and a gap after each. */
export function estimatedHeight(block: ProseNode, metrics: TextMetrics): number {
  const { width, fontSize, lineHeight } = metrics;
  const gap = lineHeight * 0.7;
  if (block.type.spec.code) return (block.textContent.split("\n").length + 1) * lineHeight * 0.9 + gap;
  if (block.isTextblock) {
    const rows = Math.max(1, Math.ceil(textWidth(block.textContent, fontSize) / Math.max(width, fontSize)));
    return rows * lineHeight * (block.type.name === "heading" ? 1.3 : 1) + gap;
  }
  if (block.isLeaf) return lineHeight + gap;
  let height = 0;
  block.forEach((child) => (height += estimatedHeight(child, metrics)));
  return height;
}

/** The first scrolling ancestor of `element`, or null. */
function scrollerOf(element: HTMLElement): HTMLElement | null {
  for (let at = element.parentElement; at !== null; at = at.parentElement) {
    if (/auto|scroll/.test(getComputedStyle(at).overflowY)) return at;
  }
  return null;
}

/**
 * The index of the first of `blocks` (an editor's top-level elements, which lie one below the
 * other) whose box ends below `y`, in client coordinates, by bisection.
 */
export function firstBlockEndingBelow(blocks: HTMLCollection, y: number): number {
  let low = 0;
  let high = blocks.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (blocks[middle].getBoundingClientRect().bottom <= y) low = middle + 1;
    else high = middle;
  }
  return low;
}

/** The blocks of one editor drawn far, their boxes, and the watch on the part in view. */
class FarBlocks {
  /** Blocks to draw as boxes while far: top-level blocks appended after the first screen. */
  readonly far = new WeakSet<ProseNode>();
  private readonly boxes = new Map<Element, Box>();
  private view: EditorView | null = null;
  private scroller: HTMLElement | null = null;
  private metrics: TextMetrics | null = null;
  private frame = 0;
  /** The node views the editor had, which draw every block that is not far. */
  private ownNodeViews: Record<string, NodeViewConstructor> = {};

  /** Whether boxes are drawn here: in a page with layout (a test's document has no IntersectionObserver, and no layout). */
  readonly enabled = typeof IntersectionObserver !== "undefined";

  attach(view: EditorView): void {
    this.view = view;
    this.ownNodeViews = view.props.nodeViews ?? {};
    view.setProps({ nodeViews: this.wrapNodeViews() });
  }

  detach(): void {
    cancelAnimationFrame(this.frame);
    this.scroller?.removeEventListener("scroll", this.onScroll);
    this.boxes.clear();
    this.view = null;
    this.scroller = null;
  }

  /** The editor's node views, each giving a far top-level block a box instead. */
  private wrapNodeViews(): Record<string, NodeViewConstructor> {
    const own = this.ownNodeViews;
    const wrapped: Record<string, NodeViewConstructor> = { ...own };
    for (const type of Object.values(this.view!.state.schema.nodes)) {
      if (!type.isBlock) continue;
      const drawn = own[type.name];
      wrapped[type.name] = (node, nodeView, getPos, decorations, inner) => {
        if (this.far.has(node) && !drawsBlock(decorations)) return this.box(node, getPos);
        return drawn ? drawn(node, nodeView, getPos, decorations, inner) : AS_USUAL;
      };
    }
    return wrapped;
  }

  private box(node: ProseNode, getPos: () => number | undefined): NodeView {
    const dom = document.createElement("div");
    dom.className = FAR_BLOCK_CLASS;
    dom.style.height = `${Math.round(estimatedHeight(node, this.textMetrics()))}px`;
    this.boxes.set(dom, { node, getPos });
    this.watch();
    return {
      dom,
      update: (next, decorations) => next === node && !drawsBlock(decorations),
      ignoreMutation: () => true,
      destroy: () => this.boxes.delete(dom),
    };
  }

  private textMetrics(): TextMetrics {
    if (this.metrics === null) {
      const dom = this.view!.dom as HTMLElement;
      const style = getComputedStyle(dom);
      const fontSize = parseFloat(style.fontSize) || 16;
      const width = dom.clientWidth - (parseFloat(style.paddingLeft) || 0) - (parseFloat(style.paddingRight) || 0);
      this.metrics = { width, fontSize, lineHeight: parseFloat(style.lineHeight) || fontSize * 1.75 };
    }
    return this.metrics;
  }

  /** Starts following the scroll of the editor's scrolling container, once there are boxes. */
  private watch(): void {
    if (this.scroller !== null || !this.view) return;
    this.scroller = scrollerOf(this.view.dom as HTMLElement);
    this.scroller?.addEventListener("scroll", this.onScroll, { passive: true });
  }

  private readonly onScroll = () => this.checkSoon();

  /** Draws the boxes near the part in view at the next frame. */
  checkSoon(): void {
    if (this.boxes.size === 0 || this.frame !== 0) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.drawNearView();
    });
  }

  private shownRect(): DOMRect {
    return (this.scroller ?? document.documentElement).getBoundingClientRect();
  }

  /**
   * The boxes within a view's height of the part in view: top-level blocks, and boxes inside
   * blocks (a far block that an edit has wrapped into a list or quotation).
   */
  private boxesNearView(): Box[] {
    const view = this.view;
    if (!view || this.boxes.size === 0) return [];
    const shown = this.shownRect();
    const bottom = shown.bottom + shown.height;
    const blocks = view.dom.children;
    const near: Box[] = [];
    for (let index = firstBlockEndingBelow(blocks, shown.top - shown.height); index < blocks.length; index++) {
      const block = blocks[index];
      if (block.getBoundingClientRect().top >= bottom) break;
      const box = this.boxes.get(block);
      if (box) near.push(box);
      else for (const inner of block.getElementsByClassName(FAR_BLOCK_CLASS)) near.push(...this.boxOf(inner));
    }
    return near;
  }

  private boxOf(element: Element): Box[] {
    const box = this.boxes.get(element);
    return box ? [box] : [];
  }

  /** Draws the boxes near the part in view, and the editor's last block if it is a box. */
  private drawNearView(): void {
    const near = new Set([...this.boxesNearView(), ...this.lastBlockBox()]);
    if (near.size > 0) this.draw([...near]);
  }

  /** The box of the editor's last top-level block, if it is one (after the last slice read, or an edit that took the blocks after it). */
  private lastBlockBox(): Box[] {
    const last = this.view?.dom.lastElementChild;
    return last ? this.boxOf(last) : [];
  }

  /** Draws the blocks of `boxes` as they are, keeping the text in view where it is. */
  private draw(boxes: readonly Box[]): void {
    const view = this.view;
    if (!view) return;
    const { doc } = view.state;
    const ranges: Range[] = [];
    for (const { node, getPos } of boxes) {
      const at = getPos();
      if (at !== undefined && doc.nodeAt(at) === node) ranges.push({ from: at, to: at + node.nodeSize, block: node });
    }
    if (ranges.length === 0) return;
    const anchor = this.selectionBlockInView() ?? this.blockAtTop();
    view.dispatch(view.state.tr.setMeta(farBlocksKey, ranges).setMeta("addToHistory", false));
    if (anchor) this.keepInPlace(anchor);
  }

  /**
   * Draws every block as it is: for printing. All at once, the editor draws its whole document
   * anew (a decoration on each block would cost each block a look at every other).
   */
  drawAll(): void {
    const view = this.view;
    if (!view || this.boxes.size === 0) return;
    for (const { node } of this.boxes.values()) this.far.delete(node);
    view.setProps({ nodeViews: this.wrapNodeViews() });
  }

  /** The top-level block at the top of the part in view: its position and where it shows. */
  private blockAtTop(): Anchor | null {
    const view = this.view!;
    const index = firstBlockEndingBelow(view.dom.children, this.shownRect().top);
    const block = view.dom.children[index];
    return block ? { at: view.posAtDOM(view.dom, index), top: block.getBoundingClientRect().top } : null;
  }

  /**
   * The top-level block holding the selection's head, if it shows: what the user works on (a
   * match find went to, the line typed in) keeps its place as the boxes around it are drawn.
   */
  private selectionBlockInView(): Anchor | null {
    const view = this.view!;
    const { doc, selection } = view.state;
    const at = topLevelBlock(doc, selection.head).from;
    const block = view.nodeDOM(at);
    if (!(block instanceof HTMLElement)) return null;
    const { top, bottom } = block.getBoundingClientRect();
    const shown = this.shownRect();
    return bottom > shown.top && top < shown.bottom ? { at, top } : null;
  }

  /** Scrolls so that the block once at `top` shows where it did. */
  private keepInPlace({ at, top }: Anchor): void {
    const element = this.view?.nodeDOM(at);
    if (!(element instanceof HTMLElement) || !this.scroller) return;
    const moved = element.getBoundingClientRect().top - top;
    if (Math.abs(moved) >= 1) this.scroller.scrollTop += moved;
  }

  /**
   * Scrolls the node at `at` to the top of the view, its block drawn first. A jump, never a smooth
   * scroll: the engine does not paint the editor where a smooth scroll of its view ends (the view
   * stayed blank until the next scroll of the user's), and blocks drawn on the way would move the
   * node while a smooth scroll runs towards where it was.
   */
  scrollToTop(at: number): void {
    const view = this.view;
    if (!view) return;
    const block = view.nodeDOM(topLevelBlock(view.state.doc, at).from);
    if (!(block instanceof Element)) return;
    const boxes = [block, ...block.getElementsByClassName(FAR_BLOCK_CLASS)].flatMap((element) => this.boxOf(element));
    if (boxes.length > 0) this.draw(boxes);
    const element = view.nodeDOM(at);
    if (element instanceof HTMLElement) element.scrollIntoView({ block: "start" });
  }

  /**
   * The blocks to draw in the state after `transaction`: those it asks for, and the far ones the
   * selection is in.
   */
  toDraw(transaction: Transaction, state: EditorState): Range[] {
    const ranges: Range[] = [...((transaction.getMeta(farBlocksKey) as Range[] | undefined) ?? [])];
    if (transaction.selectionSet) {
      const { $from, $to } = state.selection;
      for (const $position of [$from, $to]) {
        for (let depth = 1; depth <= $position.depth; depth++) {
          const block = $position.node(depth);
          if (this.far.has(block)) ranges.push({ from: $position.before(depth), to: $position.after(depth), block });
        }
        // A block selected whole, or the one after a position between blocks.
        const after = $position.nodeAfter;
        if (after && this.far.has(after)) ranges.push({ from: $position.pos, to: $position.pos + after.nodeSize, block: after });
      }
    }
    return ranges;
  }

  /** After an update: the blocks drawn are far no longer, and boxes that came near are drawn. */
  updated(state: EditorState): void {
    farBlocksKey.getState(state)?.find().forEach((decoration) => {
      const block = blockToDraw(decoration);
      if (block) this.far.delete(block);
    });
    this.checkSoon();
  }
}

const farBlocksOfEditor = new WeakMap<Editor, FarBlocks>();

function farBlocksOf(editor: Editor): FarBlocks {
  let blocks = farBlocksOfEditor.get(editor);
  if (!blocks) {
    blocks = new FarBlocks();
    farBlocksOfEditor.set(editor, blocks);
  }
  return blocks;
}

/** Gives `blocks`, top-level blocks about to be appended to the editor's document, boxes while they are far. */
export function drawFar(editor: Editor, blocks: readonly ProseNode[]): void {
  const far = farBlocksOf(editor);
  if (far.enabled) for (const block of blocks) far.far.add(block);
}

/** Draws every block of the editor as it is: for printing. */
export function drawAllBlocks(editor: Editor): void {
  farBlocksOf(editor).drawAll();
}

/** Scrolls the node at `at` to the top of the editor's view (see FarBlocks.scrollToTop). */
export function scrollNodeToTop(editor: Editor, at: number): void {
  farBlocksOf(editor).scrollToTop(at);
}

/**
 * Moves the cursor, or with `extend` the selection's head, to the end of the note, and scrolls it
 * into view. The engine's own key would stop at the last block it draws as it is: the ones after
 * it are boxes with nothing to put a cursor in.
 */
function toNoteEnd(editor: Editor, extend: boolean): boolean {
  return editor.commands.command(({ tr }) => {
    const end = Selection.atEnd(tr.doc);
    tr.setSelection(extend ? TextSelection.between(tr.selection.$anchor, end.$head) : end).scrollIntoView();
    return true;
  });
}

export const FarBlockBoxes = Extension.create({
  name: "farBlockBoxes",
  addKeyboardShortcuts() {
    return {
      "Mod-End": () => toNoteEnd(this.editor, false),
      "Mod-Shift-End": () => toNoteEnd(this.editor, true),
    };
  },
  onBeforeCreate() {
    const { editor } = this;
    const blocks = farBlocksOf(editor);
    if (!blocks.enabled) return;
    // The node views are given once the view exists, while its document is still empty.
    editor.on("mount", () => blocks.attach(editor.view));
    editor.on("destroy", () => blocks.detach());
  },
  addProseMirrorPlugins() {
    const blocks = farBlocksOf(this.editor);
    return [
      new Plugin<DecorationSet>({
        key: farBlocksKey,
        state: {
          init: () => DecorationSet.empty,
          apply: (transaction, previous, _old, state) => {
            const ranges = blocks.toDraw(transaction, state);
            if (ranges.length === 0) return previous === DecorationSet.empty ? previous : DecorationSet.empty;
            return DecorationSet.create(state.doc, ranges.map(({ from, to, block }) => Decoration.node(from, to, {}, { drawFarBlock: block } satisfies DrawSpec)));
          },
        },
        props: { decorations: (state) => farBlocksKey.getState(state) },
        view: () => ({ update: (view) => blocks.updated(view.state) }),
      }),
    ];
  },
});
