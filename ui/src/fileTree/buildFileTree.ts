// The tree of a repository's notes or mind maps, built from the flat listing: folders first in
// the order the listing first mentions them, then files in the tree's sort order.
import type { FileEntry } from "../lib/commands/files";

export type SortMode = "nameAsc" | "nameDesc" | "timeDesc" | "timeAsc";
export const SORT_MODES: SortMode[] = ["nameAsc", "nameDesc", "timeDesc", "timeAsc"];

export interface TreeNode {
  name: string;
  /** "/"-joined path below the root; "" for the root. */
  relPath: string;
  children: TreeNode[];
  /** The listing entry of a file node; absent for folders. */
  file?: FileEntry;
}

const collator = new Intl.Collator("zh-Hans-CN", { numeric: true });

/** The "/"-parts of an entry's place in the tree, empty parts dropped. */
export function entryParts(entry: FileEntry): string[] {
  return (entry.relativePath || entry.path).split("/").filter((part) => part !== "");
}

function timeOf(entry: FileEntry | undefined): number {
  const time = entry?.modifiedAt ? Date.parse(entry.modifiedAt) : NaN;
  return Number.isNaN(time) ? 0 : time;
}

/** Orders two file nodes by a sort mode; equal times fall back to the name order. */
export function compareFiles(mode: SortMode, a: TreeNode, b: TreeNode): number {
  const byName = collator.compare(a.name, b.name);
  if (mode === "nameAsc") return byName;
  if (mode === "nameDesc") return -byName;
  const byTime = mode === "timeDesc" ? timeOf(b.file) - timeOf(a.file) : timeOf(a.file) - timeOf(b.file);
  return byTime !== 0 ? byTime : byName;
}

function orderChildren(node: TreeNode, mode: SortMode): void {
  const folders = node.children.filter((child) => !child.file);
  const files = node.children.filter((child) => child.file).sort((a, b) => compareFiles(mode, a, b));
  node.children = [...folders, ...files];
  for (const folder of folders) orderChildren(folder, mode);
}

/** Builds the tree under a root node named `rootName`. */
export function buildFileTree(entries: FileEntry[], mode: SortMode, rootName: string): TreeNode {
  const root: TreeNode = { name: rootName, relPath: "", children: [] };
  const folders = new Map<string, TreeNode>([["", root]]);
  for (const entry of entries) {
    const parts = entryParts(entry);
    if (parts.length === 0) continue;
    let parent = root;
    for (let depth = 1; depth < parts.length; depth += 1) {
      const relPath = parts.slice(0, depth).join("/");
      let folder = folders.get(relPath);
      if (!folder) {
        folder = { name: parts[depth - 1] as string, relPath, children: [] };
        folders.set(relPath, folder);
        parent.children.push(folder);
      }
      parent = folder;
    }
    const relPath = entry.relativePath || entry.path;
    if (!parent.children.some((child) => child.file && child.relPath === relPath)) {
      parent.children.push({ name: parts[parts.length - 1] as string, relPath, children: [], file: entry });
    }
  }
  orderChildren(root, mode);
  return root;
}

/** The folders above a file ("a/b/x.md" gives "a" and "a/b"). */
export function folderPrefixes(relativePath: string): string[] {
  const parts = relativePath.split("/").filter((part) => part !== "");
  return parts.slice(0, -1).map((_, index) => parts.slice(0, index + 1).join("/"));
}

/** Every folder of the listing, once each. */
export function allFolders(entries: FileEntry[]): string[] {
  const folders = new Set<string>();
  for (const entry of entries) for (const folder of folderPrefixes(entryParts(entry).join("/"))) folders.add(folder);
  return [...folders];
}
