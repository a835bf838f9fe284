// The tree's header row: fold chevron, title and count, refresh, sort menu, expand or collapse all.
import { useState } from "react";
import { Icon } from "../components/Icon";
import { ICON_BUTTON_CLASS } from "../components/controls";
import { useTranslate } from "../i18n/I18nProvider";
import { SORT_MODES, type SortMode } from "./buildFileTree";
import { useFileTreeStore, type TreeKind } from "./fileTreeStore";

const SORT_LABEL_KEYS: Record<SortMode, string> = {
  nameAsc: "fileTree.sortNameAsc",
  nameDesc: "fileTree.sortNameDesc",
  timeDesc: "fileTree.sortTimeDesc",
  timeAsc: "fileTree.sortTimeAsc",
};

function SortMenu({ tree }: { tree: TreeKind }) {
  const t = useTranslate();
  const [open, setOpen] = useState(false);
  const mode = useFileTreeStore((state) => state.sortMode[tree]);
  const setSort = useFileTreeStore((state) => state.setSort);
  return (
    <div className="relative">
      <button
        type="button"
        title={t("fileTree.sort")}
        aria-label={t("fileTree.sort")}
        aria-haspopup="menu"
        className={`${ICON_BUTTON_CLASS} h-7 w-7 ${mode !== "nameAsc" ? "bg-accent/15 text-accent-strong" : ""}`}
        onClick={() => setOpen(!open)}
      >
        <Icon name="sort" className="h-3.5 w-3.5" />
      </button>
      {open && (
        <div role="menu" className="absolute right-0 z-[60] mt-1 w-48 rounded-lg border border-hairline bg-surface py-1 shadow-xl" onMouseLeave={() => setOpen(false)}>
          {SORT_MODES.map((choice) => (
            <button
              key={choice}
              type="button"
              role="menuitemradio"
              aria-checked={choice === mode}
              className="flex w-full items-center gap-2 px-3 py-1.5 text-left text-sm text-ink hover:bg-canvas"
              onClick={() => {
                setSort(tree, choice);
                setOpen(false);
              }}
            >
              <span className="w-4">{choice === mode && <Icon name="check" className="h-3.5 w-3.5" />}</span>
              {t(SORT_LABEL_KEYS[choice])}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

export interface TreeHeaderProps {
  tree: TreeKind;
  total: number;
  listing: boolean;
  /** Every folder of the list. */
  folders: string[];
  onRefresh(): void;
}

export function TreeHeader({ tree, total, listing, folders, onRefresh }: TreeHeaderProps) {
  const t = useTranslate();
  const panelOpen = useFileTreeStore((state) => state.panelExpanded[tree]);
  const expanded = useFileTreeStore((state) => state.expandedDirs[tree]);
  const { togglePanel, expandDirs, resetDirs } = useFileTreeStore.getState();
  const allExpanded = folders.length > 0 && folders.every((folder) => expanded.has(folder));
  const expandLabel = t(allExpanded ? "fileTree.collapseAll" : "fileTree.expandAll");
  return (
    <div className="flex h-10 shrink-0 items-center gap-0.5 border-b border-hairline pr-2 pl-2">
      <button type="button" className="flex min-w-0 flex-1 items-center gap-1 text-[13px] font-semibold text-ink-muted" onClick={() => togglePanel(tree)}>
        <Icon name={panelOpen ? "chevronDown" : "chevronRight"} className="h-3.5 w-3.5 shrink-0" />
        <span className="truncate">{t("status.fileList")}</span>
        <span className="text-xs font-normal" data-testid="tree-total">{total}</span>
      </button>
      <button type="button" title={t("fileTree.refresh")} aria-label={t("fileTree.refresh")} className={`${ICON_BUTTON_CLASS} h-7 w-7`} disabled={listing} onClick={onRefresh}>
        <Icon name={listing ? "spinner" : "refresh"} className={`h-3.5 w-3.5 ${listing ? "animate-spin" : ""}`} />
      </button>
      <SortMenu tree={tree} />
      <button
        type="button"
        title={expandLabel}
        aria-label={expandLabel}
        data-testid="tree-expand-all"
        className={`${ICON_BUTTON_CLASS} h-7 w-7`}
        disabled={folders.length === 0}
        onClick={() => (allExpanded ? resetDirs(tree) : expandDirs(tree, folders))}
      >
        <Icon name={allExpanded ? "minus" : "folderTree"} className="h-3.5 w-3.5" />
      </button>
    </div>
  );
}
