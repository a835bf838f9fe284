// The note open on the documents page: where it came from, its text as last read or saved and
// as edited, its outline, and the state of a running open or save. One per window, not kept
// across restarts.
import { create } from "zustand";

export type DocumentSource = "local" | "remote";

/** One heading of the outline: its level, its text and the slug the views look it up by. */
export interface OutlineEntry {
  level: number;
  text: string;
  slug: string;
}

export interface DocumentState {
  /** Absolute path of a local note, path inside the project of a remote one; null for a note without a path. */
  path: string | null;
  /** The note has no path: the built-in sample, or a file opened in browser mode. */
  inBrowser: boolean;
  source: DocumentSource;
  repositoryId: string | null;
  projectId: string | null;
  name: string | null;
  /** Text as last read or saved. */
  baseline: string;
  /** Text as edited. */
  content: string;
  isDirty: boolean;
  toc: OutlineEntry[];
  modifiedAt: string | null;
  savedAt: string | null;
  /** Counts every open; the editors and views are created anew when it changes. */
  revision: number;
  opening: boolean;
  saving: boolean;
  error: string | null;
}

export interface DocumentActions {
  /** Sets the edited text; the note is dirty while it differs from the baseline. */
  updateMarkdown(text: string): void;
  setToc(toc: OutlineEntry[]): void;
  dismissError(): void;
  /** Back to the closed state; the revision counts on. */
  closeDocument(): void;
}

export type DocumentStore = DocumentState & DocumentActions;

/** The closed state, without the revision, which survives closes. */
export const closedDocumentState = (): Omit<DocumentState, "revision"> => ({
  path: null,
  inBrowser: false,
  source: "local",
  repositoryId: null,
  projectId: null,
  name: null,
  baseline: "",
  content: "",
  isDirty: false,
  toc: [],
  modifiedAt: null,
  savedAt: null,
  opening: false,
  saving: false,
  error: null,
});

export const initialDocumentState = (): DocumentState => ({ ...closedDocumentState(), revision: 0 });

/** A note is open when it has a path or is a browser note. */
export function isDocumentOpen(state: Pick<DocumentState, "path" | "inBrowser">): boolean {
  return state.path !== null || state.inBrowser;
}

export const useDocumentStore = create<DocumentStore>()((set, get) => ({
  ...initialDocumentState(),

  updateMarkdown: (text) => {
    if (text === get().content) return;
    set({ content: text, isDirty: text !== get().baseline });
  },

  setToc: (toc) => set({ toc }),

  dismissError: () => set({ error: null }),

  closeDocument: () => set({ ...closedDocumentState() }),
}));
