// A note's path inside its repository and back: the "/"-separated path below a local
// repository's root, or a remote note's path inside its project without a leading "/". The link
// analysis names notes this way, and the image route takes images this way.
import type { RepositoryView } from "../lib/commands/repositoryRecords";

type RepositoryPlace = Pick<RepositoryView, "kind" | "local">;

function localRoot(repository: RepositoryPlace): string | null {
  const root = repository.local.rootPath?.trim().replace(/\\/g, "/").replace(/\/+$/, "");
  return root || null;
}

/** The note's path inside `repository`, or null for a local note outside its root. */
export function pathInRepository(notePath: string, repository: RepositoryPlace): string | null {
  const path = notePath.replace(/\\/g, "/");
  if (repository.kind === "remote") return path.replace(/^\/+/, "") || null;
  const root = localRoot(repository);
  if (root === null || !path.startsWith(`${root}/`)) return null;
  return path.slice(root.length + 1) || null;
}

/** The path a note inside `repository` is opened by: below the root for a local repository. */
export function notePathOf(pathInside: string, repository: RepositoryPlace): string {
  if (repository.kind === "remote") return pathInside;
  const root = localRoot(repository);
  return root === null ? pathInside : `${root}/${pathInside}`;
}
