// The result of the last search of each scope, shared by every panel of that scope. Only the
// newest request of a scope is shown: an older reply, or one that arrives after a reset, is
// dropped when it comes in.
import { create } from "zustand";
import { errorMessage } from "../../lib/invoke";
import { runSearch, type SearchQuery, type SearchResult, type SearchScope } from "../../lib/commands/search";
import { joinRepositoryScope } from "../../stores/repositoryScope";

export interface SearchScopeState {
  running: boolean;
  result: SearchResult | null;
  error: string | null;
}

interface SearchState {
  scopes: Record<SearchScope, SearchScopeState>;
  /** Resolves to the reply when it is still the newest of its scope, otherwise to null. */
  search(query: SearchQuery): Promise<SearchResult | null>;
  reset(scope: SearchScope): void;
}

const idle = (): SearchScopeState => ({ running: false, result: null, error: null });

// Request numbers live outside the state: bumping one must not redraw the panels.
const requestSeq: Record<SearchScope, number> = { markdown: 0, mindmap: 0 };

export const useSearchStore = create<SearchState>()((set) => {
  const setScope = (scope: SearchScope, change: Partial<SearchScopeState>) =>
    set((state) => ({ scopes: { ...state.scopes, [scope]: { ...state.scopes[scope], ...change } } }));

  return {
    scopes: { markdown: idle(), mindmap: idle() },
    search: async (query) => {
      const request = ++requestSeq[query.scope];
      const current = () => request === requestSeq[query.scope];
      setScope(query.scope, { running: true, error: null });
      try {
        const result = await runSearch(query);
        if (!current()) return null;
        setScope(query.scope, { running: false, result, error: null });
        return result;
      } catch (failure) {
        if (current()) setScope(query.scope, { running: false, result: null, error: errorMessage(failure) });
        return null;
      }
    },
    reset: (scope) => {
      requestSeq[scope] += 1;
      setScope(scope, idle());
    },
  };
});

// Results name files of one repository: a switch (or a reload of its settings) clears both scopes.
joinRepositoryScope({
  reset: () => {
    const { reset } = useSearchStore.getState();
    reset("markdown");
    reset("mindmap");
  },
});
