// The tree as the rows it shows: a folder's children follow it only while it is expanded.
import type { TreeNode } from "./buildFileTree";

export interface TreeRow {
  node: TreeNode;
  depth: number;
}

export function visibleRows(root: TreeNode, expanded: Set<string>): TreeRow[] {
  const rows: TreeRow[] = [];
  const walk = (node: TreeNode, depth: number) => {
    for (const child of node.children) {
      rows.push({ node: child, depth });
      if (!child.file && expanded.has(child.relPath)) walk(child, depth + 1);
    }
  };
  walk(root, 0);
  return rows;
}

/** The rows to draw for a scroll position: those in view and a margin of `overscan` around them. */
export function rowWindow(count: number, rowHeight: number, scrollTop: number, viewHeight: number, overscan: number) {
  const first = Math.max(0, Math.floor(scrollTop / rowHeight) - overscan);
  const last = Math.min(count, Math.ceil((scrollTop + viewHeight) / rowHeight) + overscan);
  return { first, last };
}
