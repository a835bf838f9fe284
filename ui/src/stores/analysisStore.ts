// The link analysis of the active repository, which the graph page draws and the documents page
// reads backlinks and wiki-link targets from. It is kept per repository for the life of the window,
// so a second visit to the graph or another note opened asks the back end nothing; once a note is
// saved or the note list changes, the next request asks again (the back end answers from its own
// cache when the vault has not changed).
import { create } from "zustand";
import { errorMessage } from "../lib/invoke";
import { whenState } from "../lib/whenState";
import { normalizeVaultAnalysisInSlices, type VaultAnalysis } from "../lib/commands/vaultAnalysis";
import { currentAdapter } from "./dataSourceSelectors";
import { useDataSourceStore } from "./dataSourceStore";
import { useDocumentStore } from "./documentStore";
import { joinRepositoryScope } from "./repositoryScope";

export type AnalysisSource = "offline" | "remote";

export interface StoredAnalysis {
  result: VaultAnalysis;
  root: string;
  source: AnalysisSource;
}

export interface AnalysisState {
  result: VaultAnalysis | null;
  /** Where the result comes from, as shown to the user. */
  root: string | null;
  source: AnalysisSource | null;
  repositoryId: string | null;
  resultsByRepo: Record<string, StoredAnalysis>;
  loading: boolean;
  error: string | null;
  /** The repository whose request is running; an answer for any other is dropped. */
  inflightKey: string | null;
  /** The vault may have changed since the stored results were taken. */
  stale: boolean;
}

export interface AnalysisActions {
  /**
   * Answers the active repository's analysis. Without `force` a stored result is reused and a
   * running request for the same repository is not repeated. Failures land in `error` and
   * answer null; so does an answer that arrives after the user moved to another repository.
   */
  analyzeActive(force?: boolean): Promise<VaultAnalysis | null>;
  /**
   * The active repository's analysis for a reader of it: analyzeActive without force, after a
   * request already running has ended.
   */
  currentAnalysis(): Promise<VaultAnalysis | null>;
  /** Says that the vault may have changed: the next request asks the back end again. */
  markStale(): void;
  /** Forgets the stored result of `repositoryId` (when given) and what the page shows now. */
  clearFor(repositoryId: string | null): void;
  reset(): void;
}

export const initialAnalysisState = (): AnalysisState => ({
  result: null,
  root: null,
  source: null,
  repositoryId: null,
  resultsByRepo: {},
  loading: false,
  error: null,
  inflightKey: null,
  stale: false,
});

/** Numbers the requests: only the latest one's answer is taken, even for the same repository. */
let latestRequest = 0;

export const useAnalysisStore = create<AnalysisState & AnalysisActions>()((set, get) => ({
  ...initialAnalysisState(),

  analyzeActive: async (force = false) => {
    let adapter;
    try {
      adapter = currentAdapter(useDataSourceStore.getState());
    } catch (failure) {
      set({ loading: false, error: errorMessage(failure) });
      return null;
    }
    const key = adapter.id;
    const state = get();
    if (!force && state.loading && state.inflightKey === key) return state.result;
    if (!force && !state.stale) {
      const stored =
        state.repositoryId === key && state.result && state.root !== null && state.source
          ? { result: state.result, root: state.root, source: state.source }
          : state.resultsByRepo[key];
      if (stored) {
        set({ ...stored, repositoryId: key, error: null });
        return stored.result;
      }
    }

    set({ loading: true, error: null, inflightKey: key });
    const request = ++latestRequest;
    const superseded = () => request !== latestRequest || get().inflightKey !== key;
    try {
      const result = await normalizeVaultAnalysisInSlices(await adapter.graph(force));
      if (superseded()) return null;
      const remote = adapter.kind === "remote";
      const entry: StoredAnalysis = {
        result,
        root: remote && result.root ? result.root : adapter.rootLabel,
        source: remote ? "remote" : "offline",
      };
      set({
        ...entry,
        repositoryId: key,
        resultsByRepo: { ...get().resultsByRepo, [key]: entry },
        loading: false,
        error: null,
        inflightKey: null,
        stale: false,
      });
      return result;
    } catch (failure) {
      if (!superseded()) set({ loading: false, error: errorMessage(failure), inflightKey: null });
      return null;
    }
  },

  currentAnalysis: async () => {
    await whenState(useAnalysisStore, (state) => !state.loading);
    return get().analyzeActive();
  },

  markStale: () => set({ stale: true }),

  clearFor: (repositoryId) => {
    const resultsByRepo = { ...get().resultsByRepo };
    if (repositoryId !== null) delete resultsByRepo[repositoryId];
    set({ resultsByRepo, result: null, root: null, source: null, repositoryId: null, loading: false, error: null, inflightKey: null });
  },

  reset: () => set(initialAnalysisState()),
}));

joinRepositoryScope({ reset: (activeId) => useAnalysisStore.getState().clearFor(activeId) });

// A saved note may link differently, and a note added, renamed or removed (the note list listed
// again) changes what links resolve to.
useDocumentStore.subscribe((state, previous) => {
  if (previous.saving && !state.saving && !state.isDirty) useAnalysisStore.getState().markStale();
});
useDataSourceStore.subscribe((state, previous) => {
  if (state.lists.docs.entries !== previous.lists.docs.entries) useAnalysisStore.getState().markStale();
});
