// A new note or mind map of a remote repository is only noted in the app until its first save:
// the typed name is turned into the project path here, refused when the project has it already.
import type { FileEntry } from "../lib/commands/files";
import type { TreeKind } from "./fileTreeStore";

const KEPT_EXTENSIONS: Record<TreeKind, string[]> = {
  docs: [".md", ".markdown", ".mdown", ".mkd", ".txt"],
  km: [".km"],
};
const ADDED_EXTENSION: Record<TreeKind, string> = { docs: ".md", km: ".km" };

type RefusalKey = "fileTree.errors.enterFileName" | "fileTree.errors.duplicate" | "fileTree.errors.outsideRoot";
export type PendingPath = { ok: true; path: string } | { ok: false; errorKey: RefusalKey };

// A typed name is a path: "." and ".." parts, or a drive prefix, would point the first save
// somewhere else than the folder the user chose.
const leavesFolder = (part: string) => part === "." || part === ".." || /^[A-Za-z]:/.test(part);

/** The project path of a name typed in folder `dir`, or why it cannot be created. */
export function pendingRemotePath(tree: TreeKind, dir: string, typed: string, listed: FileEntry[]): PendingPath {
  const parts = typed.split(/[\\/]/).filter((part) => part !== "");
  const last = parts.pop();
  if (last === undefined) return { ok: false, errorKey: "fileTree.errors.enterFileName" };
  if ([...parts, last].some(leavesFolder)) return { ok: false, errorKey: "fileTree.errors.outsideRoot" };
  const kept = KEPT_EXTENSIONS[tree].some((extension) => last.toLowerCase().endsWith(extension));
  const path = [...dir.split("/"), ...parts, kept ? last : last + ADDED_EXTENSION[tree]].filter((part) => part !== "").join("/");
  const lower = path.toLowerCase();
  if (listed.some((entry) => (entry.relativePath || entry.path).toLowerCase() === lower)) {
    return { ok: false, errorKey: "fileTree.errors.duplicate" };
  }
  return { ok: true, path };
}

/** The listing entry of a pending file: nothing written yet, so no size and no time. */
export function pendingEntry(path: string): FileEntry {
  return { name: path.split("/").pop() ?? path, path, relativePath: path, size: 0, modifiedAt: null };
}
