// Decorations of the WYSIWYG editor that never change the document: formulas shown rendered
// (their source comes back while the selection is in them), wiki links marked with their target, and diagram
// blocks revealed while the selection is in them.
import { Extension } from "@tiptap/core";
import type { Node as ProseNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, type EditorState, type Transaction } from "@tiptap/pm/state";
import { Decoration, DecorationSet } from "@tiptap/pm/view";
import katex from "katex";
import { translateCurrent } from "../../i18n/locales";
import { changedRanges, topLevelBlocksIn } from "./changedBlocks";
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

// A long note holds thousands of formulas, and drawing them all would hold up its opening: a
// formula is drawn when it comes near the visible part (showing its source until then).
const undrawn = new Map<Node, Pick<FormulaRange, "source" | "display">>();
const nearView =
  typeof IntersectionObserver === "undefined"
    ? null
    : new IntersectionObserver((entries) => entries.filter((entry) => entry.isIntersecting).forEach((entry) => drawNow(entry.target)), {
        rootMargin: "800px 0px",
      });

function drawNow(element: Node): void {
  const formula = undrawn.get(element);
  if (!formula) return;
  forgetFormula(element);
  drawFormula(element as HTMLElement, formula);
}

function forgetFormula(element: Node): void {
  if (!undrawn.delete(element)) return;
  nearView?.unobserve(element as Element);
}

/** Draws every formula under `root` that still waits, as printing needs them all. */
export function drawWaitingFormulas(root: Element): void {
  root.querySelectorAll(".math-preview").forEach(drawNow);
}

/** A rendered formula, drawn at once or as it comes near the visible part. */
export function renderFormula(formula: Pick<FormulaRange, "source" | "display">): HTMLElement {
  const element = document.createElement(formula.display ? "div" : "span");
  element.className = formula.display ? "math-preview math-preview--block" : "math-preview";
  element.contentEditable = "false";
  if (!nearView) {
    drawFormula(element, formula);
    return element;
  }
  element.textContent = formula.source;
  undrawn.set(element, formula);
  nearView.observe(element);
  return element;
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
          destroy: forgetFormula,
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
      }),
    ];
  },
});
