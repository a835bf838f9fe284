// Splits a text into the pieces that match the last searched keyword and the pieces between.

export interface HighlightSegment {
  text: string;
  hit: boolean;
}

const escapeRegExp = (term: string) => term.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/**
 * Every term of `keyword` (split at white space) is found ignoring case; at one position the
 * terms are tried in keyword order. Field and case sensitivity of the search play no part.
 */
export function highlightSegments(text: string, keyword: string): HighlightSegment[] {
  const terms = keyword.trim().split(/\s+/).filter(Boolean);
  if (terms.length === 0 || text === "") return [{ text, hit: false }];
  const lowered = new Set(terms.map((term) => term.toLowerCase()));
  const pattern = new RegExp(`(${terms.map(escapeRegExp).join("|")})`, "i");
  return text
    .split(pattern)
    .filter((piece) => piece !== "")
    .map((piece) => ({ text: piece, hit: lowered.has(piece.toLowerCase()) }));
}
