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
  private readonly pieces: Piece[];
  /** Indices of the pieces that hold writing, in order. */
  private readonly holding: number[];

  constructor(writing: string, source: string) {
    this.pieces = piecesOf(alignRuns(writing, source));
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
 * Line breaks inserted are written as `lineBreak`; `copy` answers the source text of a range
 * (the source may hold line breaks that the compared text has as "\n").
 */
export function carryEdit(
  before: string,
  after: string,
  alignment: Alignment,
  copy: (from: number, to: number) => string,
  sourceLength: number,
  lineBreak = "\n",
): string {
  const regions = regionsOf(changesOf(diffRuns(before, after)), alignment);
  const parts: string[] = [];
  let copied = 0;
  for (const region of regions) {
    const [start, end] = region.a0 === region.a1 ? [alignment.insertionPoint(region.a0), alignment.insertionPoint(region.a0)] : alignment.sourceRange(region.a0, region.a1);
    parts.push(copy(copied, Math.max(copied, start)));
    const text = after.slice(region.b0, region.b1);
    parts.push(lineBreak === "\n" ? text : text.replace(/\n/g, lineBreak));
    copied = Math.max(copied, end);
  }
  parts.push(copy(copied, sourceLength));
  return parts.join("");
}
