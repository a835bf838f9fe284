// Formulas reach the WYSIWYG editor as written: Markdown would otherwise read the backslash
// escapes inside them ("\,", "\{", "\\") as escapes and drop the backslash, which changes the
// formula the next time the note is written.
import { Extension } from "@tiptap/core";
import type { MarkdownIt, StateInline } from "markdown-it";

/** The end of the formula starting at `start` ("$$…$$" or "$…$" on one line), or -1. */
export function formulaEnd(source: string, start: number): number {
  if (source[start] !== "$") return -1;
  if (source[start + 1] === "$") {
    const close = source.indexOf("$$", start + 2);
    return close > start + 2 ? close + 2 : -1;
  }
  for (let at = start + 1; at < source.length; at++) {
    if (source[at] === "\n") return -1;
    if (source[at] === "$") return at > start + 1 ? at + 1 : -1;
  }
  return -1;
}

function rawFormula(state: StateInline, silent: boolean): boolean {
  const end = formulaEnd(state.src, state.pos);
  if (end < 0) return false;
  if (!silent) state.push("text", "", 0).content = state.src.slice(state.pos, end);
  state.pos = end;
  return true;
}

export const RawFormulas = Extension.create({
  name: "rawFormulas",
  addStorage() {
    return {
      markdown: {
        parse: {
          setup(markdownIt: MarkdownIt) {
            markdownIt.inline.ruler.before("escape", "raw_formula", rawFormula);
          },
        },
      },
    };
  },
});
