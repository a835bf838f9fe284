// Writes the WYSIWYG document back as the note's own text, changed only where the user changed it.
// Each top-level block of the loaded document knows the source range it was read from; together
// they form units (a unit is one block, or the blocks read from one stretch of source that could
// not be told apart). A unit whose blocks are all still there, unchanged and side by side
// (ProseMirror keeps unchanged nodes as the same objects) gives its source bytes; so does all
// text between units (blank lines, link reference definitions, the final line break). Changed
// units carry the user's edit over to their source (see carryEdit; raw HTML by the text it shows,
// see shownText; pipe tables cell by cell, see pipeTable); blocks the user added are written by
// the serializer.
import type { Node as ProseNode } from "@tiptap/pm/model";
import { Alignment, carryEdit } from "./carryEdit";
import { carryTableEdit } from "./pipeTable";
import { carryShownEdit, withTagsMasked } from "./shownText";

/** The blocks read from one stretch of the body, and that stretch as [from, to). */
export interface SourceUnit {
  readonly nodes: readonly ProseNode[];
  readonly from: number;
  readonly to: number;
}

/** What the loaded document was read from, block by block. */
export interface KeptSource {
  readonly body: string;
  readonly units: readonly SourceUnit[];
  /** The line break the body mostly uses, for text the serializer adds. */
  readonly lineBreak: string;
}

/** The loaded blocks in order, with their unit, for finding each block of a later document. */
interface LoadedIndex {
  position: Map<ProseNode, number>;
  unitOf: Int32Array;
  firstOf: Int32Array;
}

const indexes = new WeakMap<KeptSource, LoadedIndex>();
const alignments = new WeakMap<SourceUnit, Alignment>();

function loadedIndex(kept: KeptSource): LoadedIndex {
  let index = indexes.get(kept);
  if (index) return index;
  const position = new Map<ProseNode, number>();
  const count = kept.units.reduce((sum, unit) => sum + unit.nodes.length, 0);
  const unitOf = new Int32Array(count);
  const firstOf = new Int32Array(kept.units.length);
  let at = 0;
  kept.units.forEach((unit, unitIndex) => {
    firstOf[unitIndex] = at;
    for (const node of unit.nodes) {
      position.set(node, at);
      unitOf[at++] = unitIndex;
    }
  });
  index = { position, unitOf, firstOf };
  indexes.set(kept, index);
  return index;
}

/** "\r\n" when most line breaks of `text` are, "\n" when most are not, else `otherwise`. */
export function usualLineBreak(text: string, otherwise = "\n"): string {
  const all = text.split("\n").length - 1;
  if (all === 0) return otherwise;
  const crlf = text.split("\r\n").length - 1;
  return crlf * 2 > all ? "\r\n" : "\n";
}

/** `text` with "\r\n" read as "\n", and a way back to the original bytes of any range of it. */
function withoutCarriageReturns(text: string): { text: string; copy(from: number, to: number): string } {
  if (!text.includes("\r\n")) return { text, copy: (from, to) => text.slice(from, to) };
  const removed: number[] = [];
  let found = text.indexOf("\r\n");
  while (found >= 0) {
    removed.push(found - removed.length);
    found = text.indexOf("\r\n", found + 2);
  }
  const original = (at: number) => {
    let low = 0;
    let high = removed.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (removed[middle] < at) low = middle + 1;
      else high = middle;
    }
    return at + low;
  };
  return { text: text.replace(/\r\n/g, "\n"), copy: (from, to) => text.slice(original(from), original(to)) };
}

const hasContent = (text: string) => /\S/.test(text);

/**
 * The loaded document's blocks found again in `doc`: for each loaded block, its index among
 * `doc`'s children, or -1. Matches keep their order; a block moved back counts as new.
 */
function findLoaded(index: LoadedIndex, children: readonly ProseNode[]): Int32Array {
  const found = new Int32Array(index.unitOf.length).fill(-1);
  let last = -1;
  children.forEach((child, at) => {
    const position = index.position.get(child);
    if (position === undefined || position <= last) return;
    found[position] = at;
    last = position;
  });
  return found;
}

/** Whether every block of unit `unitIndex` is in the new document, unchanged and side by side. */
function isIntact(kept: KeptSource, index: LoadedIndex, found: Int32Array, unitIndex: number): boolean {
  const first = index.firstOf[unitIndex];
  const start = found[first];
  if (start < 0) return false;
  for (let offset = 1; offset < kept.units[unitIndex].nodes.length; offset++) {
    if (found[first + offset] !== start + offset) return false;
  }
  return true;
}

class Writer {
  private readonly parts: string[] = [];
  private readonly separator: string;

  constructor(
    private readonly kept: KeptSource,
    private readonly blockText: (node: ProseNode) => string,
  ) {
    this.separator = kept.lineBreak + kept.lineBreak;
  }

  emit(text: string): void {
    if (text) this.parts.push(text);
  }

  text(): string {
    return this.parts.join("");
  }

  private written(nodes: readonly ProseNode[], lineBreak: string): string {
    const text = nodes.map(this.blockText).join("\n\n");
    return lineBreak === "\n" ? text : text.replace(/\n/g, lineBreak);
  }

  /**
   * Writes the body from `start` to `end`, which holds the changed units `old` (maybe none),
   * now the blocks `added`; `atEnd` when no unit follows.
   */
  stretch(start: number, end: number, old: readonly SourceUnit[], added: readonly ProseNode[], atEnd: boolean): void {
    const { body } = this.kept;
    if (old.length === 0) {
      if (added.length === 0) this.emit(body.slice(start, end));
      else this.insert(body.slice(start, end), added, atEnd);
      return;
    }
    const oldStart = old[0].from;
    const oldEnd = old[old.length - 1].to;
    // Text between changed units that is more than blank lines (link definitions) stays, after them.
    const innerGaps = old.slice(1).map((unit, at) => body.slice(old[at].to, unit.from));
    const keptGaps = innerGaps.filter(hasContent).map((gap) => gap.trim());
    const before = body.slice(start, oldStart);
    const after = body.slice(oldEnd, end);
    if (added.length === 0) {
      // Deleted with the blank lines that set them apart: those after them, or at the end those before.
      if (atEnd) this.emit(before.trimEnd() + keptGaps.map((gap) => this.separator + gap).join("") + after);
      else this.emit(before + keptGaps.map((gap) => gap + this.separator).join("") + after.trimStart());
      return;
    }
    this.emit(before);
    this.emit(this.edited(old, innerGaps, added));
    this.emit(keptGaps.map((gap) => this.separator + gap).join(""));
    this.emit(after);
  }

  /** Blocks added where `gap` was (between two units, or at the end), set apart by blank lines. */
  private insert(gap: string, added: readonly ProseNode[], atEnd: boolean): void {
    const text = this.written(added, this.kept.lineBreak);
    if (!atEnd) {
      this.emit(gap + text + this.separator);
      return;
    }
    const head = gap.trimEnd();
    const tail = gap.slice(head.length);
    const opened = head || this.parts.length > 0 ? head + this.separator : "";
    this.emit(opened + text + tail);
  }

  /** The source of the units `old` with the edit that made them the blocks `added` carried over. */
  private edited(old: readonly SourceUnit[], innerGaps: readonly string[], added: readonly ProseNode[]): string {
    const { body } = this.kept;
    const source = old.map((unit, at) => (at > 0 ? (hasContent(innerGaps[at - 1]) ? this.separator : innerGaps[at - 1]) : "") + body.slice(unit.from, unit.to)).join("");
    const plain = withoutCarriageReturns(source);
    const lineBreak = usualLineBreak(source, this.kept.lineBreak);
    if (old.length === 1 && old[0].nodes.length === 1 && added.length === 1) {
      const byCells = carryTableEdit(old[0].nodes[0], added[0], plain.text, plain.copy, lineBreak, this.blockText);
      if (byCells !== null) return byCells;
    }
    const byText = carryShownEdit(old.flatMap((unit) => unit.nodes), added, plain.text, plain.copy, lineBreak);
    if (byText !== null) return byText;
    const before = old.map((unit) => unit.nodes.map(this.blockText).join("\n\n")).join("\n\n");
    const after = added.map(this.blockText).join("\n\n");
    const alignment = old.length === 1 ? alignmentOf(old[0], before, plain.text) : alignmentWith(before, plain.text);
    return carryEdit(before, after, alignment, plain.copy, plain.text, lineBreak);
  }
}

/** The alignment of a writing with its source, where the source's tags align with nothing. */
const alignmentWith = (writing: string, source: string) => Alignment.of(writing, withTagsMasked(source));

function alignmentOf(unit: SourceUnit, before: string, source: string): Alignment {
  let alignment = alignments.get(unit);
  if (!alignment) {
    alignment = alignmentWith(before, source);
    alignments.set(unit, alignment);
  }
  return alignment;
}

/**
 * The note's body for `doc`, a later version of the document loaded from `kept.body`, with
 * `blockText` the serializer's writing of one top-level block (without its closing line breaks).
 */
export function writeKeptSource(kept: KeptSource, doc: ProseNode, blockText: (node: ProseNode) => string): string {
  const index = loadedIndex(kept);
  const children: ProseNode[] = [];
  doc.forEach((child) => void children.push(child));
  const found = findLoaded(index, children);
  const writer = new Writer(kept, blockText);
  let cursor = 0;
  let nextChild = 0;
  let pending: SourceUnit[] = [];
  kept.units.forEach((unit, unitIndex) => {
    if (!isIntact(kept, index, found, unitIndex)) {
      pending.push(unit);
      return;
    }
    const start = found[index.firstOf[unitIndex]];
    writer.stretch(cursor, unit.from, pending, children.slice(nextChild, start), false);
    writer.emit(kept.body.slice(unit.from, unit.to));
    cursor = unit.to;
    nextChild = start + unit.nodes.length;
    pending = [];
  });
  writer.stretch(cursor, kept.body.length, pending, children.slice(nextChild), true);
  return writer.text();
}
