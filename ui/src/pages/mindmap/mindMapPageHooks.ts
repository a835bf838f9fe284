// How the rest of the app tells the mind-map page about its open map: the km tree after a rename
// or a deletion, the repository switch when every map goes. The page registers while shown.
import { joinRepositoryScope } from "../../stores/repositoryScope";

export interface MindMapPageHooks {
  /** The map at `oldPath` (or inside that folder) now lies at `newPath`. */
  remap(oldPath: string, newPath: string): void;
  /** The map at `path` is gone. */
  close(path: string): void;
  /** Every map is gone (another repository). */
  clear(): void;
}

let registered: MindMapPageHooks | null = null;
let clearPending = false;

/** Registers the shown page; a clear asked for while none was shown is applied now. */
export function registerMindMapPage(hooks: MindMapPageHooks): () => void {
  registered = hooks;
  if (clearPending) {
    clearPending = false;
    hooks.clear();
  }
  return () => {
    if (registered === hooks) registered = null;
  };
}

export const mindMapPage = {
  remap: (oldPath: string, newPath: string) => registered?.remap(oldPath, newPath),
  close: (path: string) => registered?.close(path),
  clear: () => {
    if (registered) registered.clear();
    else clearPending = true;
  },
};

// Leaving a repository leaves its open map behind.
joinRepositoryScope({ leave: mindMapPage.clear });
