// Carries an edit made on the serializer's writing of a block over to the block's own source.
// The writing before the edit is aligned with the source (where they agree, character for
// character; where they differ, stretch against stretch: a list marker, a line break written
// as a space, an escape, a table's alignment row). The edit is found as the difference between
// the writing before and after it, and each changed stretch replaces its counterpart in the
// source. Only where a change falls inside a stretch on which writing and source disagree is that
// stretch written as the serializer writes it.
import { alignRuns, diffRuns, type Run } from "./textDiff";

interface Piece {
  same: boolean;
  /** Range in the writing. */
  a0: number;
  a1: number;
  /** Range in the source. */
  s0: number;
  s1: number;
}

interface Change {
  a0: number;
  a1: number;
  b0: number;
  b1: number;
}

function piecesOf(runs: readonly Run[]): Piece[] {
  const pieces: Piece[] = [];
  let a = 0;
  let s = 0;
  for (const run of runs) {
    pieces.push({ same: run.same, a0: a, a1: a + run.a, s0: s, s1: s + run.b });
    a += run.a;
    s += run.b;
  }
  return pieces;
}

function changesOf(runs: readonly Run[]): Change[] {
  const changes: Change[] = [];
  let a = 0;
  let b = 0;
  for (const run of runs) {
    if (!run.same) changes.push({ a0: a, a1: a + run.a, b0: b, b1: b + run.b });
    a += run.a;
    b += run.b;
  }
  return changes;
}

/** The alignment of a block's writing (a) with its source (s), searchable by writing position. */
export class Alignment {
  /** The writing aligned with the source where they agree character for character. */
  static of(writing: string, source: string): Alignment {
    return new Alignment(alignRuns(writing, source));
  }

  private readonly pieces: Piece[];
  /** Indices of the pieces that hold writing, in order. */
  private readonly holding: number[];

  constructor(runs: readonly Run[]) {
    this.pieces = piecesOf(runs);
    this.holding = this.pieces.flatMap((piece, index) => (piece.a1 > piece.a0 ? [index] : []));
  }

  /** The index of the piece holding the writing's character at `at`. */
  private pieceOf(at: number): number {
    let low = 0;
    let high = this.holding.length - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (this.pieces[this.holding[middle]].a0 <= at) low = middle;
      else high = middle - 1;
    }
    return this.holding[low];
  }

  /** The differing piece that `at` lies strictly inside, if any. */
  differingAround(at: number): Piece | null {
    if (this.holding.length === 0 || at <= 0) return null;
    const piece = this.pieces[this.pieceOf(at - 1)];
    return !piece.same && piece.a0 < at && at < piece.a1 ? piece : null;
  }

  /** Where text inserted at writing position `at` goes in the source: right after what precedes it. */
  insertionPoint(at: number): number {
    if (at <= 0 || this.holding.length === 0) return 0;
    const piece = this.pieces[this.pieceOf(at - 1)];
    return piece.same ? piece.s0 + (at - piece.a0) : piece.s1;
  }

  /** The source range of the writing's range [from, to), from < to, with the escapes before its first character. */
  sourceRange(from: number, to: number): [number, number] {
    const firstIndex = this.pieceOf(from);
    const first = this.pieces[firstIndex];
    let start = first.same ? first.s0 + (from - first.a0) : first.s0;
    if (from === first.a0) {
      for (let index = firstIndex - 1; index >= 0 && !this.pieces[index].same && this.pieces[index].a0 === this.pieces[index].a1; index--) {
        start = this.pieces[index].s0;
      }
    }
    const last = this.pieces[this.pieceOf(to - 1)];
    const end = last.same ? last.s0 + (to - last.a0) : last.s1;
    return [start, end];
  }
}

// The start of a line that marks it: indentation, quote markers, a list marker and a task box.
const LINE_PREFIX = /^[ \t>]*(?:(?:[-*+]|\d{1,9}[.)])[ \t]+(?:\[[ xX]\][ \t]+)?)?/;
const shapeOf = (prefix: string) => prefix.replace(/\d+/, "#");

/**
 * How the source starts the lines that the writing starts with a given prefix ("* " where the
 * serializer writes "- ", "1) " for "1. "), by the prefix's shape (numbers left out).
 */
function linePrefixes(writing: string, source: string, alignment: Alignment): Map<string, string> {
  const prefixes = new Map<string, string>();
  const starts = [0];
  for (let at = writing.indexOf("\n"); at >= 0; at = writing.indexOf("\n", at + 1)) starts.push(at + 1);
  for (const start of starts) {
    const prefix = LINE_PREFIX.exec(writing.slice(start, start + 80))![0];
    const shape = shapeOf(prefix);
    if (!prefix.trim() || prefixes.has(shape)) continue;
    const sourceStart = alignment.insertionPoint(start);
    if (sourceStart > 0 && source[sourceStart - 1] !== "\n") continue;
    const sourcePrefix = LINE_PREFIX.exec(source.slice(sourceStart, sourceStart + 80))![0];
    if (sourcePrefix.trim() && sourcePrefix.replace(/\d+/, "") !== prefix.replace(/\d+/, "")) prefixes.set(shape, sourcePrefix);
  }
  return prefixes;
}

/** `text`'s lines after its first started as the source starts such lines. */
function withSourcePrefixes(text: string, prefixes: Map<string, string>): string {
  if (prefixes.size === 0) return text;
  return text.replace(/\n([^\n]*)/g, (line, rest: string) => {
    const prefix = LINE_PREFIX.exec(rest)![0];
    const sourcePrefix = prefix ? prefixes.get(shapeOf(prefix)) : undefined;
    if (!sourcePrefix) return line;
    const number = /\d+/.exec(prefix)?.[0];
    return `\n${number ? sourcePrefix.replace(/\d+/, number) : sourcePrefix}${rest.slice(prefix.length)}`;
  });
}

interface Region {
  a0: number;
  a1: number;
  b0: number;
  b1: number;
}

/** The changes, each widened to whole differing pieces where it starts or ends inside one; overlaps joined. */
function regionsOf(changes: readonly Change[], alignment: Alignment): Region[] {
  const regions: Region[] = [];
  for (const change of changes) {
    const startPiece = alignment.differingAround(change.a0);
    const endPiece = change.a1 === change.a0 ? startPiece : alignment.differingAround(change.a1);
    const a0 = startPiece ? startPiece.a0 : change.a0;
    const a1 = endPiece ? endPiece.a1 : change.a1;
    const region = { a0, a1, b0: change.b0 - (change.a0 - a0), b1: change.b1 + (a1 - change.a1) };
    const last = regions[regions.length - 1];
    if (last && region.a0 < last.a1) {
      last.b1 = region.b1 + Math.max(0, last.a1 - region.a1);
      last.a1 = Math.max(last.a1, region.a1);
    } else {
      regions.push(region);
    }
  }
  return regions;
}

/**
 * `source` with the edit that turned `before` into `after` (the serializer's writing of the
 * block before and after it) carried over. `alignment` is that of `before` with `source`.
 * `source` has its line breaks as "\n"; `copy` answers the original text of a range of it (which
 * may have them as "\r\n"), and inserted line breaks are written as `lineBreak`. Lines the edit
 * adds start as the source starts such lines (its list markers). `escape` gives the source's
 * form of text the edit put in.
 */
export function carryEdit(
  before: string,
  after: string,
  alignment: Alignment,
  copy: (from: number, to: number) => string,
  source: string,
  lineBreak = "\n",
  escape: (text: string) => string = (text) => text,
): string {
  const regions = regionsOf(changesOf(diffRuns(before, after)), alignment);
  let prefixes: Map<string, string> | null = null;
  const parts: string[] = [];
  let copied = 0;
  for (const region of regions) {
    const [start, end] = region.a0 === region.a1 ? [alignment.insertionPoint(region.a0), alignment.insertionPoint(region.a0)] : alignment.sourceRange(region.a0, region.a1);
    parts.push(copy(copied, Math.max(copied, start)));
    let text = escape(after.slice(region.b0, region.b1));
    if (text.includes("\n")) text = withSourcePrefixes(text, (prefixes ??= linePrefixes(before, source, alignment)));
    parts.push(lineBreak === "\n" ? text : text.replace(/\n/g, lineBreak));
    copied = Math.max(copied, end);
  }
  parts.push(copy(copied, source.length));
  return parts.join("");
}
