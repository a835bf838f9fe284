// Web addresses in plain text: linkify-it's scans with its Unicode-wide patterns are the most
// expensive step of parsing a note, so their answers are kept by text across renders.
import type { MarkdownIt } from "markdown-it";
import { memoize } from "./memoize";

// Enough for every paragraph and text run of a long note.
const TEXTS_KEPT = 50000;

/**
 * Gives the instance a linkify whose `test`, `match` and `matchAtStart` answer from the texts
 * already scanned. They stand in front of the real ones rather than replace them: the real `match`
 * reads the state its own `test` leaves behind, so a text is always scanned by the two in a row.
 */
export function linkifyMemoPlugin(md: MarkdownIt): void {
  const linkify = md.linkify;
  const byText = (text: string) => text;
  const linksIn = memoize((text: string) => (linkify.test(text) ? linkify.match(text) : null), byText, TEXTS_KEPT);
  const kept: MarkdownIt["linkify"] = Object.create(linkify);
  kept.test = (text) => linksIn(text) !== null;
  kept.match = linksIn;
  kept.matchAtStart = memoize((text: string) => linkify.matchAtStart(text), byText, TEXTS_KEPT);
  md.linkify = kept;
}
