// Wiki links with an alias inside table cells. markdown-it splits a table row at every "|" that
// no backslash escapes, before any inline rule runs, so the bar of [[target|alias]] would end
// its cell and the link would fall apart. While a table is read, the bars inside double square
// brackets are hidden from the row split and given back to the cells' text, so that such a link
// is one cell and one link, as the link extractor reads it; the escaped form [[target\|alias]]
// reaches the cell as [[target|alias]], as the row split gives any escaped bar.
import type { MarkdownIt, StateBlock } from "markdown-it";
import { ruleNamed } from "./rules";

/** Stands in for a hidden bar: one UTF-16 unit, so that no position in the text moves. */
const HIDDEN_BAR = "\uE000";
const WIKI_LINK = /\[\[[^[\]\r\n]*\]\]/g;
const ALIGNMENT_ROW = /^[|:\-\s]*-[|:\-\s]*$/;

/** Whether the line after `startLine` could be a table's alignment row: else no table starts there. */
function alignmentRowFollows(state: StateBlock, startLine: number, endLine: number): boolean {
  const next = startLine + 1;
  if (next >= endLine) return false;
  const row = state.src.slice(state.bMarks[next] + state.tShift[next], state.eMarks[next]);
  return row.includes("|") && ALIGNMENT_ROW.test(row);
}

/** The end of the lines from `startLine` that a table there could take: up to a blank line. */
function tableEnd(state: StateBlock, startLine: number, endLine: number): number {
  let line = startLine;
  while (line < endLine && !state.isEmpty(line)) line++;
  return state.eMarks[line - 1];
}

type BlockRule = (state: StateBlock, startLine: number, endLine: number, silent: boolean) => boolean;

function tableKeepingWikiLinks(table: BlockRule): BlockRule {
  return (state, startLine, endLine, silent) => {
    if (!alignmentRowFollows(state, startLine, endLine)) return table(state, startLine, endLine, silent);
    const from = state.bMarks[startLine];
    const to = tableEnd(state, startLine, endLine);
    const lines = state.src.slice(from, to);
    if (!lines.includes("[[") || lines.includes(HIDDEN_BAR)) return table(state, startLine, endLine, silent);
    const hidden = lines.replace(WIKI_LINK, (link) => link.replaceAll("|", HIDDEN_BAR));
    if (hidden === lines) return table(state, startLine, endLine, silent);
    const source = state.src;
    const tokenCount = state.tokens.length;
    state.src = source.slice(0, from) + hidden + source.slice(to);
    try {
      return table(state, startLine, endLine, silent);
    } finally {
      state.src = source;
      for (let index = tokenCount; index < state.tokens.length; index++) {
        const token = state.tokens[index];
        // An escaped bar comes back as the row split gives it: without its backslash.
        if (token.content.includes(HIDDEN_BAR)) token.content = token.content.replaceAll(`\\${HIDDEN_BAR}`, "|").replaceAll(HIDDEN_BAR, "|");
      }
    }
  };
}

const applied = new WeakSet<MarkdownIt>();

/** Makes `md`'s table rule keep wiki links whole; applying it twice changes nothing. */
export function tableWikiLinksPlugin(md: MarkdownIt): void {
  if (applied.has(md)) return;
  applied.add(md);
  const table = ruleNamed(md.block.ruler, "table");
  md.block.ruler.at("table", tableKeepingWikiLinks(table.fn), { alt: table.alt });
}
