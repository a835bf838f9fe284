// The configured repositories and the active one, with the switch that resets every
// repository-scoped store and closes the child windows.
import { create } from "zustand";
import { errorMessage } from "../lib/invoke";
import {
  createRepository,
  deleteRepository,
  listRepositories,
  setActiveRepository,
  updateRepository,
} from "../lib/commands/repositories";
import type { RepositoryForm, RepositoryListView, RepositoryView } from "../lib/commands/repositoryRecords";
import { findRepository } from "../repository/repositories";
import { closeChildWindows } from "./childWindows";
import { currentCapabilities } from "./dataSourceSelectors";
import { useDataSourceStore } from "./dataSourceStore";
import { confirmLeavingRepositoryScope, leaveRepositoryScope, resetRepositoryScope } from "./repositoryScope";

export interface RepositoryState {
  repositories: RepositoryView[];
  activeId: string | null;
  loading: boolean;
  saving: boolean;
  error: string | null;
}

export interface RepositoryActions {
  load(): Promise<void>;
  create(form: RepositoryForm): Promise<boolean>;
  update(id: string, form: RepositoryForm): Promise<boolean>;
  remove(id: string): Promise<boolean>;
  setActive(id: string): Promise<boolean>;
  dismissError(): void;
}

export const initialRepositoryState = (): RepositoryState => ({
  repositories: [],
  activeId: null,
  loading: false,
  saving: false,
  error: null,
});

/**
 * Clears everything that belongs to the previous repository, then loads the settings, both
 * lists and the drafts of the current one, one after the other, and checks the connection when
 * the repository's kind asks for it. `activeId` is the newly chosen repository, or null when the
 * active repository stayed the same.
 */
export async function reloadRepositoryScope(activeId: string | null): Promise<void> {
  resetRepositoryScope(activeId);
  const dataSource = useDataSourceStore.getState();
  dataSource.resetRepositoryScopedState();
  await dataSource.loadConfig();
  await dataSource.loadList("docs");
  await dataSource.loadList("km");
  await dataSource.loadDrafts();
  if (currentCapabilities(useDataSourceStore.getState()).connectionCheck) {
    await useDataSourceStore.getState().checkConnection();
  }
}

export const useRepositoryStore = create<RepositoryState & RepositoryActions>()((set, get) => {
  const applyRepositoryList = (list: RepositoryListView) => {
    const active = findRepository(list.repositories, list.activeId);
    set({ repositories: list.repositories, activeId: list.activeId, saving: false });
    useDataSourceStore.getState().setActiveRepository(active);
    return active;
  };

  /**
   * Runs one change of the list. When the change leaves the current repository, the pages are
   * asked first (one may keep the app where it is), then let go of it and the child windows
   * close; a failed command does not undo that.
   */
  const change = async (leavesRepository: boolean, call: () => Promise<RepositoryListView>) => {
    const previousActiveId = get().activeId;
    if (leavesRepository && !(await confirmLeavingRepositoryScope())) return false;
    set({ saving: true, error: null });
    if (leavesRepository) {
      leaveRepositoryScope();
      await closeChildWindows();
    }
    let list: RepositoryListView;
    try {
      list = await call();
    } catch (failure) {
      set({ saving: false, error: errorMessage(failure) });
      return false;
    }
    const active = applyRepositoryList(list);
    await reloadRepositoryScope(list.activeId !== previousActiveId ? (active?.id ?? null) : null);
    return true;
  };

  return {
    ...initialRepositoryState(),

    load: async () => {
      set({ loading: true, error: null });
      try {
        const list = await listRepositories();
        set({ repositories: list.repositories, activeId: list.activeId, loading: false });
        useDataSourceStore.getState().setActiveRepository(findRepository(list.repositories, list.activeId));
      } catch (failure) {
        set({ loading: false, error: errorMessage(failure) });
        useDataSourceStore.getState().repositoryListUnreadable();
      }
    },

    create: (form) => change(get().activeId === null, () => createRepository(form)),
    update: (id, form) => change(false, () => updateRepository(id, form)),
    remove: (id) => change(id === get().activeId, () => deleteRepository(id)),
    setActive: (id) => change(id !== get().activeId, () => setActiveRepository(id)),
    dismissError: () => set({ error: null }),
  };
});
