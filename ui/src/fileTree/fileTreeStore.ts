// The state of the two file trees ("docs" for notes, "km" for mind maps) for the window's life:
// whether each panel is open, which folders are expanded and how files are sorted.
import { create } from "zustand";
import type { FileKind } from "../stores/dataSourceStore";
import { joinRepositoryScope } from "../stores/repositoryScope";
import type { SortMode } from "./buildFileTree";

/** A tree shows one kind of file: notes ("docs") or mind maps ("km"). */
export type TreeKind = FileKind;

type PerTree<T> = Record<TreeKind, T>;

export interface FileTreeState {
  panelExpanded: PerTree<boolean>;
  expandedDirs: PerTree<Set<string>>;
  sortMode: PerTree<SortMode>;
  togglePanel(tree: TreeKind): void;
  toggleDir(tree: TreeKind, dir: string): void;
  /** Adds the folders; keeps the same set when all are there already. */
  expandDirs(tree: TreeKind, dirs: string[]): void;
  resetDirs(tree: TreeKind): void;
  /** Moves a renamed folder's entry, and those of the folders inside it, to the new name. */
  remapDirs(tree: TreeKind, oldDir: string, newDir: string): void;
  setSort(tree: TreeKind, mode: SortMode): void;
}

/** The expanded set after a folder `oldDir` became `newDir`. */
export function remapDirSet(dirs: Set<string>, oldDir: string, newDir: string): Set<string> {
  if (oldDir === "" || oldDir === newDir) return dirs;
  const prefix = `${oldDir}/`;
  return new Set(
    [...dirs].map((dir) => (dir === oldDir ? newDir : dir.startsWith(prefix) ? `${newDir}/${dir.slice(prefix.length)}` : dir)),
  );
}

export const useFileTreeStore = create<FileTreeState>()((set, get) => {
  const setDirs = (tree: TreeKind, dirs: Set<string>) => set({ expandedDirs: { ...get().expandedDirs, [tree]: dirs } });
  return {
    panelExpanded: { docs: true, km: true },
    expandedDirs: { docs: new Set(), km: new Set() },
    sortMode: { docs: "nameAsc", km: "nameAsc" },
    togglePanel: (tree) => set({ panelExpanded: { ...get().panelExpanded, [tree]: !get().panelExpanded[tree] } }),
    toggleDir: (tree, dir) => {
      const dirs = new Set(get().expandedDirs[tree]);
      if (!dirs.delete(dir)) dirs.add(dir);
      setDirs(tree, dirs);
    },
    expandDirs: (tree, dirs) => {
      const current = get().expandedDirs[tree];
      if (dirs.every((dir) => current.has(dir))) return;
      setDirs(tree, new Set([...current, ...dirs]));
    },
    resetDirs: (tree) => setDirs(tree, new Set()),
    remapDirs: (tree, oldDir, newDir) => {
      const current = get().expandedDirs[tree];
      const remapped = remapDirSet(current, oldDir, newDir);
      if (remapped !== current) setDirs(tree, remapped);
    },
    setSort: (tree, mode) => set({ sortMode: { ...get().sortMode, [tree]: mode } }),
  };
});

// Leaving a repository collapses both trees.
joinRepositoryScope({
  clearLists: () => {
    const { resetDirs } = useFileTreeStore.getState();
    resetDirs("docs");
    resetDirs("km");
  },
});
