// Links inside a viewer window: resolved against the note the window shows, and followed in the
// window itself, which then shows the linked note. The repository's note list and link analysis
// are asked for once per window, when a link first needs them.
import type { LinkHost } from "../links/documentLinks";
import { resolveInAnalysis } from "../links/documentLinks";
import { normalizeVaultAnalysis, type VaultAnalysis } from "../lib/commands/vaultAnalysis";
import { createRepositoryAdapter } from "../repository/adapters";
import type { RepositoryView } from "../lib/commands/repositoryRecords";
import type { ViewerSource } from "../stores/viewerWindows";

export interface ShownNote {
  path: string;
  source: ViewerSource;
  repository: RepositoryView | null;
}

/** Remembers the answer of `ask` once it has one; a failure is asked again next time. */
function askedOnce<T>(ask: () => Promise<T>): () => Promise<T> {
  let answer: Promise<T> | null = null;
  return () => {
    answer ??= ask().catch((failure: unknown) => {
      answer = null;
      throw failure;
    });
    return answer;
  };
}

/**
 * The link host of a viewer window showing `shown()` (null while nothing is shown); `open` shows
 * another note, at the heading the fragment names.
 */
export function viewerLinkHost(shown: () => ShownNote | null, open: (path: string, fragment: string) => void): LinkHost {
  const repository = () => shown()?.repository ?? null;
  const adapter = () => {
    const known = repository();
    return known ? createRepositoryAdapter(known) : null;
  };
  const listing = askedOnce(async () => (await adapter()!.listFiles()).entries.map((entry) => entry.path));
  const analysis = askedOnce(async () => normalizeVaultAnalysis(await adapter()!.graph(false)));
  const analysisOrNothing = (): Promise<VaultAnalysis | null> => analysis().catch(() => null);
  return {
    reference: () => {
      const note = shown();
      return note ? { path: note.path, source: note.source } : null;
    },
    listedNotes: async () => (repository() ? listing().catch(() => null) : null),
    resolveWiki: async (target) => {
      const known = repository();
      return known ? resolveInAnalysis(target, known, analysisOrNothing) : null;
    },
    open: (path, _source, fragment) => open(path, fragment),
  };
}
