// The current find match, marked in the WYSIWYG editor until find ends. The editor's selection,
// which also holds the match, shows only while the editor has the focus, and the focus stays in
// the find bar so that Enter can go on to the next match.
import { Extension } from "@tiptap/core";
import { Plugin, PluginKey, type Transaction } from "@tiptap/pm/state";
import { Decoration, DecorationSet, type EditorView } from "@tiptap/pm/view";
import type { TextRange } from "./findMatches";

const CURRENT_MATCH_CLASS = "find-match-current";

const currentMatchKey = new PluginKey<DecorationSet>("currentFindMatch");

/** Has `transaction` mark `match` as the current one. */
export function markCurrentMatch(transaction: Transaction, match: TextRange): Transaction {
  return transaction.setMeta(currentMatchKey, match);
}

/** Takes the mark off the current match, if one is marked. */
export function clearCurrentMatch(view: EditorView): void {
  if (currentMatchKey.getState(view.state) === DecorationSet.empty) return;
  view.dispatch(view.state.tr.setMeta(currentMatchKey, null));
}

export const CurrentFindMatch = Extension.create({
  name: "currentFindMatch",
  addProseMirrorPlugins() {
    return [
      new Plugin<DecorationSet>({
        key: currentMatchKey,
        state: {
          init: () => DecorationSet.empty,
          apply: (transaction, marked) => {
            const match = transaction.getMeta(currentMatchKey) as TextRange | null | undefined;
            if (match === undefined) return marked.map(transaction.mapping, transaction.doc);
            if (match === null) return DecorationSet.empty;
            return DecorationSet.create(transaction.doc, [Decoration.inline(match.from, match.to, { class: CURRENT_MATCH_CLASS })]);
          },
        },
        props: { decorations: (state) => currentMatchKey.getState(state) },
      }),
    ];
  },
});
