// Syntax colours of the WYSIWYG editor's code blocks, from lowlight, as decorations. The colours
// of a code block are kept with its node, and a transaction works out again only the top-level
// blocks it changed: typing in a long note highlights at most the code block typed in, instead
// of finding and highlighting every code block of the note on each keystroke.
import type { Node as ProseNode } from "@tiptap/pm/model";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import { Decoration, DecorationSet } from "@tiptap/pm/view";
import type { createLowlight } from "lowlight";
import { changedRanges, topLevelBlocksIn } from "./wysiwygSource";

type Lowlight = ReturnType<typeof createLowlight>;
type HighlightNode = ReturnType<Lowlight["highlight"]>["children"][number];

/** A coloured run of a code block's text, as offsets into that text. */
interface ColouredRun {
  from: number;
  to: number;
  className: string;
}

/** Appends the runs of `nodes`, which start at `offset` of the text, and answers their end. */
function collectRuns(nodes: readonly HighlightNode[], classes: readonly string[], runs: ColouredRun[], offset: number): number {
  let at = offset;
  for (const node of nodes) {
    if (node.type === "text") {
      if (classes.length > 0) runs.push({ from: at, to: at + node.value.length, className: classes.join(" ") });
      at += node.value.length;
    } else if (node.type === "element") {
      const own = node.properties.className;
      at = collectRuns(node.children, Array.isArray(own) ? [...classes, ...own.map(String)] : classes, runs, at);
    }
  }
  return at;
}

export const codeHighlightKey = new PluginKey<DecorationSet>("codeHighlight");

/**
 * Colours the nodes of type `typeName` by their `language` attribute (else `defaultLanguage`); a
 * language lowlight does not know is guessed from the text.
 */
export function codeHighlightPlugin(typeName: string, lowlight: Lowlight, defaultLanguage: string): Plugin<DecorationSet> {
  // Unchanged blocks keep their node objects across edits, so each block is highlighted once.
  const runsByBlock = new WeakMap<ProseNode, ColouredRun[]>();
  const runsOf = (block: ProseNode): ColouredRun[] => {
    let runs = runsByBlock.get(block);
    if (!runs) {
      const language: string = block.attrs.language || defaultLanguage;
      const text = block.textContent;
      const tree = lowlight.registered(language) ? lowlight.highlight(language, text) : lowlight.highlightAuto(text);
      runs = [];
      collectRuns(tree.children, [], runs, 0);
      runsByBlock.set(block, runs);
    }
    return runs;
  };

  const decorationsBetween = (doc: ProseNode, from: number, to: number): Decoration[] => {
    const decorations: Decoration[] = [];
    doc.nodesBetween(from, to, (node, position) => {
      if (node.type.name !== typeName) return !node.isTextblock;
      for (const run of runsOf(node)) {
        decorations.push(Decoration.inline(position + 1 + run.from, position + 1 + run.to, { class: run.className }));
      }
      return false;
    });
    return decorations;
  };

  return new Plugin<DecorationSet>({
    key: codeHighlightKey,
    state: {
      init: (_config, { doc }) => DecorationSet.create(doc, decorationsBetween(doc, 0, doc.content.size)),
      apply: (transaction, previous) => {
        if (!transaction.docChanged) return previous;
        const { doc } = transaction;
        const decorations = previous.map(transaction.mapping, doc);
        const blocks = topLevelBlocksIn(doc, changedRanges(transaction));
        // One removal and one addition: each copies the set's list of blocks.
        const old = blocks.flatMap((block) => decorations.find(block.from + 1, block.to - 1));
        const fresh = blocks.flatMap((block) => decorationsBetween(doc, block.from, block.to));
        return decorations.remove(old).add(doc, fresh);
      },
    },
    props: { decorations: (state) => codeHighlightKey.getState(state) },
  });
}
