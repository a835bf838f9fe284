// The current data source: the settings, the active repository, the remote connection status,
// the note and mind-map lists with their pending entries, and the offline drafts.
import { create } from "zustand";
import { errorMessage, isDesktopShell } from "../lib/invoke";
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
import { BROWSER_DEFAULT_CONFIG, type DataSourceConfigView, type RepositoryView } from "../repository/records";
import type { RepositoryListing } from "../repository/adapters";
import { currentAdapter, currentRepository } from "./dataSourceSelectors";
import { clearRepositoryLists } from "./repositoryScope";

export interface DataSourceState {
  config: DataSourceConfigView | null;
  activeRepository: RepositoryView | null;
  loadingConfig: boolean;
  checking: boolean;
  status: ConnectionStatus | null;
  files: FileEntry[];
  kmFiles: FileEntry[];
  listingFiles: boolean;
  kmListingFiles: boolean;
  filesTruncated: boolean;
  kmFilesTruncated: boolean;
  filesTotal: number;
  kmFilesTotal: number;
  filesLoaded: boolean;
  kmFilesLoaded: boolean;
  /** Entries created in a tree but not yet listed by the back end, by path, in the order added. */
  pendingFiles: Map<string, FileEntry>;
  pendingKmFiles: Map<string, FileEntry>;
  drafts: DraftSummary[];
  error: string | null;
}

export interface DataSourceActions {
  setActiveRepository(repository: RepositoryView | null): void;
  resetRepositoryScopedState(): void;
  addPendingFile(entry: FileEntry): void;
  removePendingFile(path: string): void;
  addPendingKmFile(entry: FileEntry): void;
  removePendingKmFile(path: string): void;
  loadConfig(): Promise<void>;
  checkConnection(): Promise<void>;
  loadFiles(): Promise<void>;
  loadKmFiles(): Promise<void>;
  loadDrafts(): Promise<void>;
  /** Writes a draft to the service and lists the drafts again; answers the sync's message. */
  syncDraft(id: string): Promise<string>;
  discardDraft(id: string): Promise<void>;
  pickRootDirectory(): Promise<string | null>;
  dismissError(): void;
}

export type DataSourceStore = DataSourceState & DataSourceActions;

const emptyLists = () => ({
  files: [] as FileEntry[],
  kmFiles: [] as FileEntry[],
  filesLoaded: false,
  kmFilesLoaded: false,
  filesTruncated: false,
  kmFilesTruncated: false,
  filesTotal: 0,
  kmFilesTotal: 0,
  pendingFiles: new Map<string, FileEntry>(),
  pendingKmFiles: new Map<string, FileEntry>(),
  drafts: [] as DraftSummary[],
});

export const initialDataSourceState = (): DataSourceState => ({
  config: null,
  activeRepository: null,
  loadingConfig: false,
  checking: false,
  status: null,
  listingFiles: false,
  kmListingFiles: false,
  error: null,
  ...emptyLists(),
});

/** Listed entries first; pending entries the listing lacks follow in the order they were added. */
export function mergePending(listed: FileEntry[], pending: Map<string, FileEntry>): FileEntry[] {
  if (pending.size === 0) return listed;
  const listedPaths = new Set(listed.map((entry) => entry.path));
  return [...listed, ...[...pending.values()].filter((entry) => !listedPaths.has(entry.path))];
}

// The note list and the mind-map list differ only in their field names.
const NOTES = {
  list: "files",
  listing: "listingFiles",
  loaded: "filesLoaded",
  truncated: "filesTruncated",
  total: "filesTotal",
  pending: "pendingFiles",
} as const;
const MIND_MAPS = {
  list: "kmFiles",
  listing: "kmListingFiles",
  loaded: "kmFilesLoaded",
  truncated: "kmFilesTruncated",
  total: "kmFilesTotal",
  pending: "pendingKmFiles",
} as const;
type ListFields = typeof NOTES | typeof MIND_MAPS;

export const useDataSourceStore = create<DataSourceStore>()((set, get) => {
  const addPending = (fields: ListFields, entry: FileEntry) => {
    const state = get();
    const pending = new Map(state[fields.pending]).set(entry.path, entry);
    const list = state[fields.list];
    const index = list.findIndex((existing) => existing.path === entry.path);
    if (index >= 0) {
      set({ [fields.pending]: pending, [fields.list]: list.map((old, i) => (i === index ? entry : old)) } as Partial<DataSourceState>);
    } else {
      set({ [fields.pending]: pending, [fields.list]: [...list, entry], [fields.total]: state[fields.total] + 1 } as Partial<DataSourceState>);
    }
  };

  const removePending = (fields: ListFields, path: string) => {
    const current = get()[fields.pending];
    if (!current.has(path)) return;
    const pending = new Map(current);
    pending.delete(path);
    set({ [fields.pending]: pending } as Partial<DataSourceState>);
  };

  const loadList = async (fields: ListFields, list: (adapter: ReturnType<typeof currentAdapter>) => Promise<RepositoryListing>) => {
    if (get().config === null) return;
    if (!isDesktopShell()) {
      const cleared: Partial<DataSourceState> = { [fields.list]: [], [fields.listing]: false, [fields.loaded]: false };
      if (fields === MIND_MAPS) Object.assign(cleared, { kmFilesTruncated: false, kmFilesTotal: 0 });
      set(cleared);
      return;
    }
    set({ [fields.listing]: true, error: null } as Partial<DataSourceState>);
    try {
      const listing = await list(currentAdapter(get()));
      set({
        [fields.list]: mergePending(listing.entries, get()[fields.pending]),
        [fields.truncated]: listing.truncated,
        [fields.total]: listing.total,
        [fields.listing]: false,
        [fields.loaded]: true,
      } as Partial<DataSourceState>);
    } catch (failure) {
      set({ [fields.listing]: false, [fields.loaded]: false, error: errorMessage(failure) } as Partial<DataSourceState>);
    }
  };

  return {
    ...initialDataSourceState(),

    setActiveRepository: (repository) => set({ activeRepository: repository }),

    resetRepositoryScopedState: () => {
      clearRepositoryLists();
      set({ ...emptyLists(), kmListingFiles: false, status: null, error: null });
    },

    addPendingFile: (entry) => addPending(NOTES, entry),
    removePendingFile: (path) => removePending(NOTES, path),
    addPendingKmFile: (entry) => addPending(MIND_MAPS, entry),
    removePendingKmFile: (path) => removePending(MIND_MAPS, path),

    loadConfig: async () => {
      if (!isDesktopShell()) {
        set({ config: BROWSER_DEFAULT_CONFIG, loadingConfig: false, files: [], kmFiles: [], kmFilesTotal: 0 });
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

    loadFiles: () => loadList(NOTES, (adapter) => adapter.listFiles()),
    loadKmFiles: () => loadList(MIND_MAPS, (adapter) => adapter.listKmFiles()),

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
