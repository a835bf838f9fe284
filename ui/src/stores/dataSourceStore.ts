// The current data source: the settings, the active repository, the remote connection status,
// one list per kind of file (notes, mind maps) with its pending entries, and the offline drafts.
import { create } from "zustand";
import { errorMessage, isDesktopShell } from "../lib/invoke";
import { whenState } from "../lib/whenState";
import type { FileEntry } from "../lib/commands/files";
import { pickDirectory } from "../lib/commands/files";
import {
  checkRemoteConnection,
  discardOfflineDraft,
  listOfflineDrafts,
  syncOfflineDraft,
  type ConnectionStatus,
  type DraftSummary,
} from "../lib/commands/remote";
import { getDataSourceConfig } from "../lib/commands/repositories";
import { BROWSER_DEFAULT_CONFIG, type DataSourceConfigView, type RepositoryView } from "../lib/commands/repositoryRecords";
import type { RepositoryAdapter, RepositoryListing } from "../repository/adapters";
import { currentAdapter, currentRepository } from "./dataSourceSelectors";
import { clearRepositoryLists } from "./repositoryScope";

/** The kinds of file a repository lists: notes and mind maps. */
export type FileKind = "docs" | "km";

/** One kind's list as last listed, with the entries created in a tree that the listing lacks. */
export interface FileList {
  entries: FileEntry[];
  listing: boolean;
  loaded: boolean;
  truncated: boolean;
  total: number;
  /** Entries created in a tree but not yet listed by the back end, by path, in the order added. */
  pending: Map<string, FileEntry>;
}

export interface DataSourceState {
  config: DataSourceConfigView | null;
  activeRepository: RepositoryView | null;
  /** The repository list has been read, or failed to be: until then no active repository may only mean not yet. */
  repositoryListRead: boolean;
  loadingConfig: boolean;
  checking: boolean;
  status: ConnectionStatus | null;
  lists: Record<FileKind, FileList>;
  drafts: DraftSummary[];
  error: string | null;
}

export interface DataSourceActions {
  /** The active repository as the repository list names it. */
  setActiveRepository(repository: RepositoryView | null): void;
  /** The repository list could not be read: the settings' own repository serves. */
  repositoryListUnreadable(): void;
  resetRepositoryScopedState(): void;
  addPending(kind: FileKind, entry: FileEntry): void;
  removePending(kind: FileKind, path: string): void;
  loadConfig(): Promise<void>;
  checkConnection(): Promise<void>;
  loadList(kind: FileKind): Promise<void>;
  loadDrafts(): Promise<void>;
  /** Writes a draft to the service and lists the drafts again; answers the sync's message. */
  syncDraft(id: string): Promise<string>;
  discardDraft(id: string): Promise<void>;
  pickRootDirectory(): Promise<string | null>;
  dismissError(): void;
}

export type DataSourceStore = DataSourceState & DataSourceActions;

/** How each kind of file is listed; every per-kind field of the store follows this table. */
const LISTERS: Record<FileKind, (adapter: RepositoryAdapter) => Promise<RepositoryListing>> = {
  docs: (adapter) => adapter.listFiles(),
  km: (adapter) => adapter.listKmFiles(),
};

const emptyList = (): FileList => ({ entries: [], listing: false, loaded: false, truncated: false, total: 0, pending: new Map() });

const emptyLists = (): Record<FileKind, FileList> => ({ docs: emptyList(), km: emptyList() });

export const initialDataSourceState = (): DataSourceState => ({
  config: null,
  activeRepository: null,
  repositoryListRead: false,
  loadingConfig: false,
  checking: false,
  status: null,
  lists: emptyLists(),
  drafts: [],
  error: null,
});

/**
 * The data-source state once the repository to read from is known: the active one of the
 * repository list, or, once the list and the settings have both been read without one, what the
 * settings say. At start the location may name a note before either is read, and the settings may
 * come back before the list.
 */
export function settledDataSource(): Promise<DataSourceState> {
  return whenState(
    useDataSourceStore,
    (state) =>
      state.activeRepository !== null ||
      (state.repositoryListRead && !state.loadingConfig && (state.config !== null || state.error !== null)),
  );
}

/** Listed entries first; pending entries the listing lacks follow in the order they were added. */
export function mergePending(listed: FileEntry[], pending: Map<string, FileEntry>): FileEntry[] {
  if (pending.size === 0) return listed;
  const listedPaths = new Set(listed.map((entry) => entry.path));
  return [...listed, ...[...pending.values()].filter((entry) => !listedPaths.has(entry.path))];
}

/** `list` with `entry` pending: it replaces a listed entry of its path, or is added and counted. */
function withPending(list: FileList, entry: FileEntry): FileList {
  const pending = new Map(list.pending).set(entry.path, entry);
  const index = list.entries.findIndex((existing) => existing.path === entry.path);
  if (index >= 0) return { ...list, pending, entries: list.entries.map((old, i) => (i === index ? entry : old)) };
  return { ...list, pending, entries: [...list.entries, entry], total: list.total + 1 };
}

export const useDataSourceStore = create<DataSourceStore>()((set, get) => {
  const updateList = (kind: FileKind, change: (list: FileList) => FileList, rest: Partial<DataSourceState> = {}) =>
    set((state) => ({ ...rest, lists: { ...state.lists, [kind]: change(state.lists[kind]) } }));

  const loadList = async (kind: FileKind) => {
    if (get().config === null) return;
    if (!isDesktopShell()) {
      updateList(kind, (list) => ({ ...emptyList(), pending: list.pending }));
      return;
    }
    updateList(kind, (list) => ({ ...list, listing: true }), { error: null });
    try {
      const { entries, truncated, total } = await LISTERS[kind](currentAdapter(get()));
      updateList(kind, (list) => ({ ...list, entries: mergePending(entries, list.pending), truncated, total, listing: false, loaded: true }));
    } catch (failure) {
      updateList(kind, (list) => ({ ...list, listing: false, loaded: false }), { error: errorMessage(failure) });
    }
  };

  return {
    ...initialDataSourceState(),

    setActiveRepository: (repository) => set({ activeRepository: repository, repositoryListRead: true }),

    repositoryListUnreadable: () => set({ repositoryListRead: true }),

    resetRepositoryScopedState: () => {
      clearRepositoryLists();
      set({ lists: emptyLists(), drafts: [], status: null, error: null });
    },

    addPending: (kind, entry) => updateList(kind, (list) => withPending(list, entry)),

    removePending: (kind, path) => {
      if (!get().lists[kind].pending.has(path)) return;
      updateList(kind, (list) => {
        const pending = new Map(list.pending);
        pending.delete(path);
        return { ...list, pending };
      });
    },

    loadConfig: async () => {
      if (!isDesktopShell()) {
        set({ config: BROWSER_DEFAULT_CONFIG, loadingConfig: false, lists: emptyLists() });
        return;
      }
      set({ loadingConfig: true, error: null });
      try {
        set({ config: await getDataSourceConfig() });
      } catch (failure) {
        set({ error: errorMessage(failure) });
      }
      set({ loadingConfig: false });
    },

    checkConnection: async () => {
      if (!isDesktopShell()) {
        set({ status: { ok: false, latencyMs: 0, message: "浏览器调试模式无法连接远程服务" } });
        return;
      }
      set({ checking: true, error: null });
      try {
        const status = await checkRemoteConnection();
        set({ status, checking: false, ...(status.ok ? {} : { error: status.message }) });
      } catch (failure) {
        set({ checking: false, error: errorMessage(failure) });
      }
    },

    loadList,

    loadDrafts: async () => {
      const repository = currentRepository(get());
      const projectId = repository?.remote.projectId;
      if (repository?.kind !== "remote" || !projectId) {
        set({ drafts: [] });
        return;
      }
      try {
        set({ drafts: await listOfflineDrafts(projectId) });
      } catch (failure) {
        set({ error: errorMessage(failure) });
      }
    },

    syncDraft: async (id) => {
      const { message } = await syncOfflineDraft(id);
      await get().loadDrafts();
      return message;
    },

    discardDraft: async (id) => {
      await discardOfflineDraft(id);
      await get().loadDrafts();
    },

    pickRootDirectory: async () => {
      if (!isDesktopShell()) {
        set({ error: "浏览器调试模式无法打开系统目录选择器" });
        return null;
      }
      try {
        return await pickDirectory();
      } catch (failure) {
        set({ error: errorMessage(failure) });
        return null;
      }
    },

    dismissError: () => set({ error: null }),
  };
});
