// Find in both editors: case-insensitive, non-overlapping occurrences counted from the start.

export interface TextRange {
  from: number;
  to: number;
}

/**
 * Lower-cases `text` and answers, for every unit of the result, the offset in `text` it came
 * from; lower-casing may lengthen a character (the capital dotted I), so offsets can differ.
 */
function lowerWithOffsets(text: string): { lower: string; origin: number[] } {
  const simple = text.toLowerCase();
  if (simple.length === text.length) return { lower: simple, origin: [] };
  let lower = "";
  const origin: number[] = [];
  for (let at = 0; at < text.length; ) {
    const char = String.fromCodePoint(text.codePointAt(at)!);
    const lowered = char.toLowerCase();
    for (let unit = 0; unit < lowered.length; unit++) origin.push(at);
    lower += lowered;
    at += char.length;
  }
  origin.push(text.length);
  return { lower, origin };
}

/** Every occurrence of `query` in `text`, ignoring case, each search starting after the previous match. */
export function findOccurrences(text: string, query: string): TextRange[] {
  if (query === "") return [];
  const { lower, origin } = lowerWithOffsets(text);
  const needle = query.toLowerCase();
  const toText = (offset: number) => (origin.length === 0 ? offset : origin[offset]);
  const ranges: TextRange[] = [];
  for (let at = lower.indexOf(needle); at !== -1; at = lower.indexOf(needle, at + needle.length)) {
    ranges.push({ from: toText(at), to: toText(at + needle.length) });
  }
  return ranges;
}

/** A run of text in a document and the document position where it starts. */
export interface TextPiece {
  text: string;
  position: number;
}

/**
 * Finds `query` in the concatenation of `pieces` (so a match may span adjacent pieces) and maps
 * each match back to document positions.
 */
export function findInPieces(pieces: TextPiece[], query: string): TextRange[] {
  const starts: number[] = [];
  let joined = "";
  for (const piece of pieces) {
    starts.push(joined.length);
    joined += piece.text;
  }
  // The last piece starting at or before `offset`.
  const pieceAt = (offset: number) => {
    let low = 0;
    let high = starts.length - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (starts[middle] <= offset) low = middle;
      else high = middle - 1;
    }
    return low;
  };
  const toDocument = (offset: number) => {
    const index = pieceAt(offset);
    return pieces[index].position + (offset - starts[index]);
  };
  return findOccurrences(joined, query).map(({ from, to }) => ({ from: toDocument(from), to: toDocument(to - 1) + 1 }));
}
