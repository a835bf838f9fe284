// The recent searches of each scope, newest first, kept across restarts.
import { create } from "zustand";
import type { SearchScope } from "../../lib/commands/search";
import { isJsonObject } from "../../lib/jsonObject";
import { persisted } from "../../common/persisted";

export interface SearchHistoryEntry {
  /** Scope, field and lower-cased keyword: one entry per search the user would call the same. */
  id: string;
  keyword: string;
  field: string;
  /** When it was added, in milliseconds since the epoch. */
  at: number;
}

export type SearchHistory = Record<SearchScope, SearchHistoryEntry[]>;

export const SEARCH_HISTORY_KEY = "brenlo:search-history";
export const SEARCH_HISTORY_LIMIT = 10;

interface SearchHistoryState {
  history: SearchHistory;
  addHistory(scope: SearchScope, keyword: string, field: string): void;
  clearHistory(scope: SearchScope): void;
}

export function historyId(scope: SearchScope, field: string, keyword: string): string {
  return `${scope}:${field}:${keyword.trim().toLowerCase()}`;
}

/** Puts a search first in its scope's list; the same search earlier in the list is dropped. */
export function withSearch(list: SearchHistoryEntry[], scope: SearchScope, keyword: string, field: string, at: number) {
  const trimmed = keyword.trim();
  if (trimmed === "") return list;
  const entry = { id: historyId(scope, field, trimmed), keyword: trimmed, field, at };
  return [entry, ...list.filter((other) => other.id !== entry.id)].slice(0, SEARCH_HISTORY_LIMIT);
}

/** Keeps the stored entries that carry a text id and keyword; anything else becomes an empty list. */
export function readStoredHistory(stored: unknown): SearchHistory {
  const history = isJsonObject(stored) && isJsonObject(stored.history) ? stored.history : {};
  const read = (list: unknown): SearchHistoryEntry[] =>
    Array.isArray(list)
      ? list
          .filter((entry): entry is SearchHistoryEntry => isJsonObject(entry) && typeof entry.id === "string" && typeof entry.keyword === "string")
          .slice(0, SEARCH_HISTORY_LIMIT)
      : [];
  return { markdown: read(history.markdown), mindmap: read(history.mindmap) };
}

export const useSearchHistoryStore = create<SearchHistoryState>()(
  persisted(
    SEARCH_HISTORY_KEY,
    (set) => ({
      history: { markdown: [], mindmap: [] },
      addHistory: (scope, keyword, field) =>
        set((state) => ({
          history: { ...state.history, [scope]: withSearch(state.history[scope], scope, keyword, field, Date.now()) },
        })),
      clearHistory: (scope) => set((state) => ({ history: { ...state.history, [scope]: [] } })),
    }),
    (state) => ({ history: state.history }),
    (stored, current) => ({ ...current, history: readStoredHistory(stored) }),
  ),
);
