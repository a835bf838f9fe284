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
