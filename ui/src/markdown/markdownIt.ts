// The one markdown-it instance of the window, with the program's rules in the order they must
// run: formulas (and the repair of their text), task lists, special fences, wiki links (also in
// table cells), heading ids, link and image attributes, image addresses; every attribute is
// rendered as the sanitiser would leave it.
import MarkdownItFactory, { type MarkdownIt, type StateBlock, type StateInline, type Token } from "markdown-it";
import markdownItKatex from "@vscode/markdown-it-katex";
import taskLists from "markdown-it-task-lists";
import { highlightCode } from "./codeHighlight";
import { fencesPlugin } from "./fences";
import { repairFormulaText } from "./formulaRepair";
import { headingIdsPlugin } from "./headingIds";
import { linkAttributesPlugin } from "./linkAttributes";
import { linkAddressMemoPlugin, linkifyMemoPlugin } from "./linkifyMemo";
import { noteImagesPlugin } from "./noteImages";
import { ruleNamed } from "./rules";
import { safeOutputPlugin } from "./safeOutput";
import { tableWikiLinksPlugin } from "./tableWikiLinks";
import { typesetFormula } from "./typeset";
import { wikiLinksPlugin } from "./wikiLinks";

const FORMULA_TOKENS = new Set(["math_inline", "math_inline_block", "math_inline_bare_block", "math_block"]);

/**
 * `matched`, the answer of a formula rule, after repairing the text of the formula token the rule
 * made, if any: the last of `tokens` when their number grew past `countBefore`. A rule may also
 * match without making one (a "$" that opens no formula becomes text).
 */
function repairedWhenMade(tokens: readonly Token[], countBefore: number, matched: boolean): boolean {
  const last = tokens[tokens.length - 1];
  if (matched && tokens.length > countBefore && FORMULA_TOKENS.has(last.type)) last.content = repairFormulaText(last.content);
  return matched;
}

// Where the formula plugin's parse rules can match. Its rule for a LaTeX environment inside a
// paragraph runs ahead of the text rule, so at every step of every paragraph's parse, and copies
// the rest of the paragraph each time to match it against a line break and "\begin"; its rule for
// "$$" inside a paragraph copies two characters at every mark the rules before it leave; its block
// rule, asked at the start of every line (also whether a line ends the paragraph or list above
// it), copies the line to look for "$$" or, after white space, "\begin". Each is asked only where
// the text allows a match, and answers no at once elsewhere: the first character is compared
// before the whole start, which most places fail.
const INLINE_FORMULA_STARTS: [rule: string, start: string][] = [
  ["math_inline_bare_block", "\n\\begin"],
  ["math_inline_block", "$$"],
  ["math_inline", "$"],
];
const FORMULA_BLOCK_FIRST_CHARACTER = /[$\\\s]/y;

function formulaBlockMayStart(state: StateBlock, line: number): boolean {
  FORMULA_BLOCK_FIRST_CHARACTER.lastIndex = state.bMarks[line] + state.tShift[line];
  return FORMULA_BLOCK_FIRST_CHARACTER.test(state.src);
}

/**
 * Asks the formula plugin's parse rules only where they may match, and repairs the text of each
 * formula token as the rule makes it, so that the repair needs no pass over the parsed tokens.
 */
function formulaRulesWithRepair(md: MarkdownIt): void {
  for (const [name, start] of INLINE_FORMULA_STARTS) {
    const inlineRule = ruleNamed(md.inline.ruler, name);
    const firstCode = start.charCodeAt(0);
    md.inline.ruler.at(name, (state: StateInline, silent: boolean) => {
      if (state.src.charCodeAt(state.pos) !== firstCode || !state.src.startsWith(start, state.pos)) return false;
      const countBefore = state.tokens.length;
      return repairedWhenMade(state.tokens, countBefore, inlineRule.fn(state, silent));
    });
  }
  const blockRule = ruleNamed(md.block.ruler, "math_block");
  md.block.ruler.at(
    "math_block",
    (state: StateBlock, start: number, end: number, silent: boolean) => {
      if (!formulaBlockMayStart(state, start)) return false;
      const countBefore = state.tokens.length;
      return repairedWhenMade(state.tokens, countBefore, blockRule.fn(state, start, end, silent));
    },
    { alt: blockRule.alt },
  );
}

// The formula plugin's types name the KaTeX copy it depends on; it is given the program's own
// KaTeX instead (of which it calls only renderToString), so that inline formulas, display
// formulas and formula fences share one version, one style sheet and one store of typeset HTML.
type PluginKatex = NonNullable<Parameters<typeof markdownItKatex>[1]>["katex"];

function createMarkdownIt(): MarkdownIt {
  const md = new MarkdownItFactory({
    html: true,
    linkify: true,
    breaks: false,
    typographer: false,
    xhtmlOut: false,
    langPrefix: "language-",
    highlight: highlightCode,
  });
  md.use(linkifyMemoPlugin);
  md.use(linkAddressMemoPlugin);
  md.use(markdownItKatex, { katex: { renderToString: typesetFormula } as unknown as PluginKatex, throwOnError: false, enableBareBlocks: true, enableFencedBlocks: true });
  md.use(formulaRulesWithRepair);
  md.use(taskLists, { enabled: true, label: false });
  md.use(safeOutputPlugin);
  md.use(fencesPlugin);
  md.use(wikiLinksPlugin);
  md.use(tableWikiLinksPlugin);
  md.use(headingIdsPlugin);
  md.use(linkAttributesPlugin);
  md.use(noteImagesPlugin);
  return md;
}

let shared: MarkdownIt | null = null;

/** The window's markdown-it instance, built on first use. */
export function sharedMarkdownIt(): MarkdownIt {
  shared ??= createMarkdownIt();
  return shared;
}
