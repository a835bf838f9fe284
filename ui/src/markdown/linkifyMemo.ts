// Web addresses in plain text: linkify-it's scans with its Unicode-wide patterns are the most
// expensive step of parsing a note, so their answers are kept by text across renders.
import type { MarkdownIt } from "markdown-it";
import { memoize } from "./memoize";

// Enough for every paragraph and text run of a long note.
const TEXTS_KEPT = 50000;

/**
 * Gives the instance a linkify whose `test`, `match` and `matchAtStart` answer from the texts
 * already scanned, each kept apart: markdown-it asks `test` of every paragraph as a whole but
 * `match` only of the text runs that pass it, and `test` stops at the first address where `match`
 * would scan the whole text.
 */
export function linkifyMemoPlugin(md: MarkdownIt): void {
  const linkify = md.linkify;
  const byText = (text: string) => text;
  const kept: MarkdownIt["linkify"] = Object.create(linkify);
  kept.test = memoize((text: string) => linkify.test(text), byText, TEXTS_KEPT);
  kept.match = memoize((text: string) => linkify.match(text), byText, TEXTS_KEPT);
  kept.matchAtStart = memoize((text: string) => linkify.matchAtStart(text), byText, TEXTS_KEPT);
  md.linkify = kept;
}
