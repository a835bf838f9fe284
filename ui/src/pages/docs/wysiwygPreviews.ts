// Decorations of the WYSIWYG editor that never change the document: formulas shown rendered
// (their source comes back while the selection is in them), wiki links marked, and diagram
// blocks revealed while the selection is in them.
import { Extension } from "@tiptap/core";
import type { Node as ProseNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, type EditorState } from "@tiptap/pm/state";
import { Decoration, DecorationSet } from "@tiptap/pm/view";
import katex from "katex";
import type { TextRange } from "./findMatches";
import { findFormulas, findWikiLinks, type FormulaRange } from "./inlinePreviews";
import { isDiagramLanguage } from "./diagramLanguages";

interface BlockScan {
  formulas: FormulaRange[];
  wikiLinks: TextRange[];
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

/** A rendered formula; a failure shows the source with the failure as tooltip. */
export function renderFormula(formula: Pick<FormulaRange, "source" | "display">): HTMLElement {
  const element = document.createElement(formula.display ? "div" : "span");
  element.className = formula.display ? "math-preview math-preview--block" : "math-preview";
  element.contentEditable = "false";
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
    element.title = failure instanceof Error && failure.message ? failure.message : "公式渲染失败";
  }
  return element;
}

function touches(range: TextRange, selection: TextRange): boolean {
  return range.from <= selection.to && selection.from <= range.to;
}

function buildDecorations(state: EditorState): DecorationSet {
  const decorations: Decoration[] = [];
  const selection = { from: state.selection.from, to: state.selection.to };
  state.doc.descendants((node, position) => {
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
      decorations.push(Decoration.inline(start + link.from, start + link.to, { class: "wikilink" }));
    }
    return false;
  });
  return DecorationSet.create(state.doc, decorations);
}

const previewsKey = new PluginKey<DecorationSet>("brenloPreviews");

export const InlinePreviews = Extension.create({
  name: "inlinePreviews",
  addProseMirrorPlugins() {
    return [
      new Plugin<DecorationSet>({
        key: previewsKey,
        state: {
          init: (_config, state) => buildDecorations(state),
          apply: (transaction, previous, _old, state) =>
            transaction.docChanged || transaction.selectionSet ? buildDecorations(state) : previous,
        },
        props: { decorations: (state) => previewsKey.getState(state) },
      }),
    ];
  },
});
