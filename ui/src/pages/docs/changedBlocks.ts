// Where a transaction changed the WYSIWYG document, as top-level blocks of the new document.
// Plugins that keep decorations per block work out again only these blocks, so a keystroke in a
// long note costs what its block costs, not what the whole note does.
import type { Node as ProseNode } from "@tiptap/pm/model";
import type { Transaction } from "@tiptap/pm/state";
import { AttrStep } from "@tiptap/pm/transform";
import type { TextRange } from "./findMatches";

/** Positions in the transaction's new document at both edges of every change it made. */
export function changedPositions(transaction: Transaction): number[] {
  const { mapping, steps } = transaction;
  const positions: number[] = [];
  mapping.maps.forEach((stepMap, index) => {
    const after = mapping.slice(index + 1);
    stepMap.forEach((_oldStart, _oldEnd, newStart, newEnd) => positions.push(after.map(newStart), after.map(newEnd)));
    // An attribute change (a code block's language) moves no text, so its map holds no range.
    const step = steps[index];
    if (step instanceof AttrStep) positions.push(after.map(step.pos));
  });
  return positions;
}

/** The top-level block around `position` in `doc`, as [from, to). */
function topLevelBlock(doc: ProseNode, position: number): TextRange {
  const clamped = Math.max(0, Math.min(position, doc.content.size));
  const resolved = doc.resolve(clamped);
  if (resolved.depth === 0) return { from: clamped, to: clamped + (resolved.nodeAfter?.nodeSize ?? 0) };
  return { from: resolved.before(1), to: resolved.after(1) };
}

/** The top-level blocks of `doc` that hold the given positions, each once, in no set order. */
export function topLevelBlocksAt(doc: ProseNode, positions: readonly number[]): TextRange[] {
  const blocks = new Map<number, TextRange>();
  for (const position of positions) {
    const block = topLevelBlock(doc, position);
    if (block.to > block.from) blocks.set(block.from, block);
  }
  return [...blocks.values()];
}
