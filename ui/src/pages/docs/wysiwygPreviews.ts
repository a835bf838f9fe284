// Decorations of the WYSIWYG editor that never change the document: formulas shown rendered
// (their source comes back while the selection is in them), wiki links marked with their target, and diagram
// blocks revealed while the selection is in them. Formulas are drawn as they come near view.
import { Extension } from "@tiptap/core";
import type { Node as ProseNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, type EditorState, type Transaction } from "@tiptap/pm/state";
import { Decoration, DecorationSet, type EditorView } from "@tiptap/pm/view";
import katex from "katex";
import { translateCurrent } from "../../i18n/locales";
import { changedRanges, firstBlockEndingBelow, topLevelBlocksIn } from "./wysiwygSource";
import type { TextRange } from "./findMatches";
import { findFormulas, findWikiLinks, type FormulaRange, type WikiLinkRange } from "./inlinePreviews";
import { isDiagramLanguage } from "./diagramLanguages";

interface BlockScan {
  formulas: FormulaRange[];
  wikiLinks: WikiLinkRange[];
}

// Unchanged blocks keep their node objects across edits, so each block is scanned once.
const scans = new WeakMap<ProseNode, BlockScan>();

/** The block's inline content as text, one character per leaf node, with its inline code ranges. */
function blockText(block: ProseNode): { text: string; code: TextRange[] } {
  let text = "";
  const code: TextRange[] = [];
  block.forEach((child) => {
    const piece = child.isText ? child.text! : child.type.name === "hardBreak" ? "\n" : "\ufffc";
    if (child.marks.some((mark) => mark.type.name === "code")) code.push({ from: text.length, to: text.length + piece.length });
    text += piece;
  });
  return { text, code };
}

function scanBlock(block: ProseNode): BlockScan {
  let scan = scans.get(block);
  if (!scan) {
    const { text, code } = blockText(block);
    scan = { formulas: findFormulas(text, code), wikiLinks: findWikiLinks(text, code) };
    scans.set(block, scan);
  }
  return scan;
}

/** Draws a formula into `element`; a failure shows the source with the failure as tooltip. */
function drawFormula(element: HTMLElement, formula: Pick<FormulaRange, "source" | "display">): void {
  try {
    // KaTeX builds its markup from the formula alone; trust stays off, so no link or style in
    // the source reaches the page.
    element.innerHTML = katex.renderToString(formula.source, {
      displayMode: formula.display,
      output: "html",
      throwOnError: false,
      trust: false,
    });
  } catch (failure) {
    element.textContent = formula.source;
    element.title = failure instanceof Error && failure.message ? failure.message : translateCurrent("docs.formulaFailed");
  }
}

// A long note holds thousands of formulas. Drawing them all would hold up its opening, and
// watching each for when it comes into view weighs on every frame the engine draws, typing
// included. So a formula's element shows its source until a pass over the blocks in and near
// the visible part draws it (see FormulaDrawing).
const waiting = new WeakMap<Element, Pick<FormulaRange, "source" | "display">>();

function drawNow(element: Element): void {
  const formula = waiting.get(element);
  if (!formula) return;
  waiting.delete(element);
  drawFormula(element as HTMLElement, formula);
}

/** Draws every formula under `root` that still waits, as printing needs them all. */
export function drawWaitingFormulas(root: Element): void {
  root.querySelectorAll(".math-preview").forEach(drawNow);
}

/** A formula's element, showing its source until it is drawn. */
export function renderFormula(formula: Pick<FormulaRange, "source" | "display">): HTMLElement {
  const element = document.createElement(formula.display ? "div" : "span");
  element.className = formula.display ? "math-preview math-preview--block" : "math-preview";
  element.contentEditable = "false";
  element.textContent = formula.source;
  waiting.set(element, formula);
  return element;
}

/** How far above and below the visible part formulas are drawn ahead of scrolling, in pixels. */
const NEAR_VIEW_PX = 800;

/**
 * Draws the waiting formulas of the top-level blocks of `surface` that lie within NEAR_VIEW_PX
 * of the window's visible part, and answers whether it drew any. Nothing while the surface is
 * not laid out (hidden).
 */
export function drawFormulasNearView(surface: HTMLElement): boolean {
  if (surface.getClientRects().length === 0) return false;
  const top = -NEAR_VIEW_PX;
  const bottom = window.innerHeight + NEAR_VIEW_PX;
  const blocks = surface.children;
  let drew = false;
  for (let index = firstBlockEndingBelow(blocks, top); index < blocks.length; index++) {
    const block = blocks[index];
    if (block.getBoundingClientRect().top > bottom) break;
    for (const element of block.querySelectorAll(".math-preview")) {
      if (!waiting.has(element)) continue;
      drawNow(element);
      drew = true;
    }
  }
  return drew;
}

/**
 * The editor's side of drawing formulas near view: a pass once a frame at most, after each of the
 * editor's updates and whenever anything on the page scrolls or the window changes size. A pass
 * that drew something moves what follows, so another one comes in the next frame.
 */
class FormulaDrawing {
  private frame = 0;
  private readonly schedule = () => {
    if (this.frame === 0) this.frame = requestAnimationFrame(this.pass);
  };
  private readonly pass = () => {
    this.frame = 0;
    if (drawFormulasNearView(this.view.dom)) this.schedule();
  };

  constructor(private readonly view: EditorView) {
    document.addEventListener("scroll", this.schedule, { capture: true, passive: true });
    window.addEventListener("resize", this.schedule);
    this.schedule();
  }

  update(): void {
    this.schedule();
  }

  destroy(): void {
    cancelAnimationFrame(this.frame);
    document.removeEventListener("scroll", this.schedule, { capture: true });
    window.removeEventListener("resize", this.schedule);
  }
}

function touches(range: TextRange, selection: TextRange): boolean {
  return range.from <= selection.to && selection.from <= range.to;
}

/** The decorations of the nodes between `from` and `to` (whole top-level blocks). */
function decorationsBetween(doc: ProseNode, from: number, to: number, selection: TextRange): Decoration[] {
  const decorations: Decoration[] = [];
  doc.nodesBetween(from, to, (node, position) => {
    if (node.type.name === "codeBlock") {
      const range = { from: position, to: position + node.nodeSize };
      if (isDiagramLanguage(node.attrs.language) && touches(range, selection)) {
        decorations.push(Decoration.node(range.from, range.to, { class: "is-revealed" }));
      }
      return false;
    }
    if (!node.isTextblock) return true;
    const start = position + 1;
    const { formulas, wikiLinks } = scanBlock(node);
    for (const formula of formulas) {
      const range = { from: start + formula.from, to: start + formula.to };
      if (touches(range, selection)) continue;
      decorations.push(
        Decoration.widget(range.from, () => renderFormula(formula), {
          side: -1,
          key: `math:${formula.display}:${formula.source}`,
          ignoreSelection: true,
        }),
        Decoration.inline(range.from, range.to, { class: "math-source" }),
      );
    }
    for (const link of wikiLinks) {
      decorations.push(Decoration.inline(start + link.from, start + link.to, { class: "wikilink", "data-wikilink": link.target }));
    }
    return false;
  });
  return decorations;
}

const selectionOf = (state: EditorState): TextRange => ({ from: state.selection.from, to: state.selection.to });

/** Every decoration of a state, worked out from scratch. */
export function buildDecorations(state: EditorState): DecorationSet {
  return DecorationSet.create(state.doc, decorationsBetween(state.doc, 0, state.doc.content.size, selectionOf(state)));
}

/**
 * The decorations after a transaction: the previous ones moved along, with the top-level blocks
 * that changed or that the old or new selection touches worked out again.
 */
function updateDecorations(transaction: Transaction, previous: DecorationSet, oldState: EditorState, state: EditorState): DecorationSet {
  const { doc, mapping } = transaction;
  const oldSelection = selectionOf(oldState);
  const selection = selectionOf(state);
  const at = (position: number) => ({ from: position, to: position });
  const ranges = [...changedRanges(transaction), at(mapping.map(oldSelection.from)), at(mapping.map(oldSelection.to)), at(selection.from), at(selection.to)];
  const decorations = previous.map(mapping, doc);
  const blocks = topLevelBlocksIn(doc, ranges);
  // One removal and one addition: each copies the set's list of blocks.
  const old = blocks.flatMap((block) => decorations.find(block.from + 1, block.to - 1));
  const fresh = blocks.flatMap((block) => decorationsBetween(doc, block.from, block.to, selection));
  return decorations.remove(old).add(doc, fresh);
}

export const previewsKey = new PluginKey<DecorationSet>("brenloPreviews");

export const InlinePreviews = Extension.create({
  name: "inlinePreviews",
  addProseMirrorPlugins() {
    return [
      new Plugin<DecorationSet>({
        key: previewsKey,
        state: {
          init: (_config, state) => buildDecorations(state),
          apply: (transaction, previous, oldState, state) =>
            transaction.docChanged || transaction.selectionSet ? updateDecorations(transaction, previous, oldState, state) : previous,
        },
        props: { decorations: (state) => previewsKey.getState(state) },
        view: (view) => new FormulaDrawing(view),
      }),
    ];
  },
});
