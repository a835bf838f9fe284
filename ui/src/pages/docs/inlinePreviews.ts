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

export interface WikiLinkRange extends TextRange {
  /** What the link names: the text before any "|", trimmed. */
  target: string;
}

/**
 * Wiki links ("[[target]]", "[[target|alias]]") in `text`, outside `excluded`. An embed
 * ("![[picture.png]]") shows another file in place and links nowhere: it is not one.
 */
export function findWikiLinks(text: string, excluded: TextRange[] = []): WikiLinkRange[] {
  const links: WikiLinkRange[] = [];
  for (const match of text.matchAll(WIKI_LINK)) {
    if (text[match.index - 1] === "!") continue;
    const range = { from: match.index, to: match.index + match[0].length };
    if (!overlapsAny(range, excluded)) links.push({ ...range, target: match[0].slice(2, -2).split("|", 1)[0].trim() });
  }
  return links;
}

export function overlaps(a: TextRange, b: TextRange): boolean {
  return a.from < b.to && b.from < a.to;
}

function overlapsAny(range: TextRange, others: TextRange[]): boolean {
  return others.some((other) => overlaps(range, other));
}
