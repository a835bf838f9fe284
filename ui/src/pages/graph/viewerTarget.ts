// Which document a clicked note node opens in a viewer window.
import type { FileEntry } from "../../lib/commands/files";
import type { RepositoryKind } from "../../lib/commands/repositoryRecords";

export interface ViewerTarget {
  path: string;
  source: "local" | "remote";
}

/**
 * A local note opens by its full path. A remote note's path is made relative again: the shown
 * root (without trailing separators) and the "/" after it are taken off, or else one leading
 * "/", and a listed file whose relative path or path equals the rest gives the path to open.
 */
export function viewerTargetOf(nodePath: string, kind: RepositoryKind, root: string, files: FileEntry[]): ViewerTarget {
  if (kind === "local") return { path: nodePath, source: "local" };
  const prefix = `${root.replace(/[/\\]+$/, "")}/`;
  const relative = nodePath.startsWith(prefix)
    ? nodePath.slice(prefix.length)
    : nodePath.startsWith("/")
      ? nodePath.slice(1)
      : nodePath;
  const listed = files.find((entry) => entry.relativePath === relative || entry.path === relative);
  return { path: listed?.path ?? relative, source: "remote" };
}
