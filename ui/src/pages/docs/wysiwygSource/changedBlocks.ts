// Where a transaction changed the WYSIWYG document, as top-level blocks of the new document.
// Plugins that keep decorations per block work out again only these blocks, so a keystroke in a
// long note costs what its block costs, not what the whole note does, and blocks read in after
// the note opened (or pasted) are worked out once, as they come.
import type { Node as ProseNode } from "@tiptap/pm/model";
import type { Transaction } from "@tiptap/pm/state";
import { AttrStep } from "@tiptap/pm/transform";
import type { TextRange } from "../findMatches";

/** The ranges of the transaction's new document that it changed: what each step put in or took out. */
export function changedRanges(transaction: Transaction): TextRange[] {
  const { mapping, steps } = transaction;
  const ranges: TextRange[] = [];
  mapping.maps.forEach((stepMap, index) => {
    const after = mapping.slice(index + 1);
    stepMap.forEach((_oldStart, _oldEnd, newStart, newEnd) => ranges.push({ from: after.map(newStart, -1), to: after.map(newEnd) }));
    // An attribute change (a code block's language) moves no text, so its map holds no range.
    const step = steps[index];
    if (step instanceof AttrStep) {
      const at = after.map(step.pos);
      ranges.push({ from: at, to: at });
    }
  });
  return ranges;
}

/** The top-level block around `position` in `doc`, as [from, to). */
export function topLevelBlock(doc: ProseNode, position: number): TextRange {
  const clamped = Math.max(0, Math.min(position, doc.content.size));
  const resolved = doc.resolve(clamped);
  if (resolved.depth === 0) return { from: clamped, to: clamped + (resolved.nodeAfter?.nodeSize ?? 0) };
  return { from: resolved.before(1), to: resolved.after(1) };
}

/**
 * The top-level blocks of `doc` that the given ranges overlap (an empty range: the block around
 * it, or after it between two blocks), each once, in document order, adjacent blocks joined into
 * one range: each stretch of blocks is then looked through once, however many blocks it holds (a
 * long note's blocks are read in thousands at a time, and each look from the start of the document).
 */
export function topLevelBlocksIn(doc: ProseNode, ranges: readonly TextRange[]): TextRange[] {
  const blocks = new Map<number, TextRange>();
  const size = doc.content.size;
  for (const range of ranges) {
    const from = Math.max(0, Math.min(range.from, size));
    const to = Math.max(from, Math.min(range.to, size));
    if (from === to) {
      const block = topLevelBlock(doc, from);
      if (block.to > block.from) blocks.set(block.from, block);
      continue;
    }
    doc.nodesBetween(from, to, (node, position) => {
      blocks.set(position, { from: position, to: position + node.nodeSize });
      return false;
    });
  }
  const joined: TextRange[] = [];
  for (const block of [...blocks.values()].sort((a, b) => a.from - b.from)) {
    const last = joined[joined.length - 1];
    if (last !== undefined && last.to === block.from) last.to = block.to;
    else joined.push({ ...block });
  }
  return joined;
}
