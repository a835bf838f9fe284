// Where the WYSIWYG editor shows formulas rendered and marks wiki links: pure scans of one
// text block's text, kept apart from the editor so they can be tested on plain strings.
import type { TextRange } from "./findMatches";

export interface FormulaRange extends TextRange {
  /** The formula without its dollar signs. */
  source: string;
  display: boolean;
}

// $$…$$ may span lines; $…$ stays on one line and is not empty.
const FORMULA = /\$\$([\s\S]+?)\$\$|\$([^$\n]+?)\$/g;
const WIKI_LINK = /\[\[[^[\]\n]+\]\]/g;

/** Formulas in `text`; ranges covering `excluded` (inline code) are skipped. */
export function findFormulas(text: string, excluded: TextRange[] = []): FormulaRange[] {
  const formulas: FormulaRange[] = [];
  for (const match of text.matchAll(FORMULA)) {
    const range = { from: match.index, to: match.index + match[0].length };
    if (overlapsAny(range, excluded)) continue;
    const display = match[1] !== undefined;
    formulas.push({ ...range, source: (display ? match[1] : match[2]).trim(), display });
  }
  return formulas;
}

/** Wiki links ("[[target]]") in `text`, outside `excluded`. */
export function findWikiLinks(text: string, excluded: TextRange[] = []): TextRange[] {
  const links: TextRange[] = [];
  for (const match of text.matchAll(WIKI_LINK)) {
    const range = { from: match.index, to: match.index + match[0].length };
    if (!overlapsAny(range, excluded)) links.push(range);
  }
  return links;
}

export function overlaps(a: TextRange, b: TextRange): boolean {
  return a.from < b.to && b.from < a.to;
}

function overlapsAny(range: TextRange, others: TextRange[]): boolean {
  return others.some((other) => overlaps(range, other));
}
