// The notes that link to the open note, as the repository's link analysis has them: the stored
// analysis is read (asked for once, and again only after the vault may have changed), never a new
// one per note opened.
import { useEffect, useMemo } from "react";
import type { VaultAnalysis } from "../../lib/commands/vaultAnalysis";
import { pathInRepository } from "../../repository/notePaths";
import { useAnalysisStore } from "../../stores/analysisStore";
import { currentRepository } from "../../stores/dataSourceSelectors";
import { useDataSourceStore } from "../../stores/dataSourceStore";
import { useDocumentStore } from "../../stores/documentStore";

const withoutLeadingSlash = (path: string) => path.replace(/^\/+/, "");

/**
 * The notes linking to the note at `pathInside` (its path inside the repository), in the order
 * the analysis gives them. A remote service may write paths with a leading "/".
 */
export function backlinksOf(analysis: VaultAnalysis, pathInside: string): string[] {
  const { backlinks } = analysis.graph;
  if (pathInside in backlinks) return backlinks[pathInside];
  const key = Object.keys(backlinks).find((candidate) => withoutLeadingSlash(candidate) === pathInside);
  return key === undefined ? [] : backlinks[key];
}

/** The open note's backlinks (paths inside the repository), or null while they are not known. */
export function useBacklinks(): string[] | null {
  const path = useDocumentStore((state) => state.path);
  const pathInside = useDataSourceStore((state) => {
    const repository = currentRepository(state);
    return path === null || repository === null ? null : pathInRepository(path, repository);
  });
  const result = useAnalysisStore((state) => state.result);
  const stale = useAnalysisStore((state) => state.stale);
  useEffect(() => {
    if (pathInside !== null) void useAnalysisStore.getState().currentAnalysis();
  }, [pathInside, stale]);
  return useMemo(() => (pathInside === null || result === null ? null : backlinksOf(result, pathInside)), [pathInside, result]);
}
