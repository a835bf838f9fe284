// The rows of a tree, drawn only where the list is scrolled to: a vault may hold tens of
// thousands of notes.
import { useMemo, type MouseEvent } from "react";
import { Icon } from "../components/Icon";
import { RowWindowRows, useRowWindow } from "../components/rowWindow";
import { useTranslate } from "../i18n/I18nProvider";
import type { TreeNode } from "./buildFileTree";
import { visibleRows } from "./visibleRows";

const ROW_HEIGHT = 28;
const OVERSCAN = 20;

export interface TreeRowsProps {
  root: TreeNode;
  expanded: Set<string>;
  activePath: string | null;
  pendingPaths: Map<string, unknown>;
  onToggle(dir: string): void;
  onOpen(node: TreeNode): void;
  onMenu(event: MouseEvent, node: TreeNode): void;
}

export function TreeRows({ root, expanded, activePath, pendingPaths, onToggle, onOpen, onMenu }: TreeRowsProps) {
  const t = useTranslate();
  const rows = useMemo(() => visibleRows(root, expanded), [root, expanded]);
  const viewport = useRowWindow(rows.length, ROW_HEIGHT, OVERSCAN);
  const { first, last } = viewport;

  return (
    <div ref={viewport.ref} className="min-h-0 flex-1 overflow-y-auto" onScroll={viewport.onScroll} data-testid="file-tree">
      <RowWindowRows role="tree" count={rows.length} rowHeight={ROW_HEIGHT} first={first}>
        {rows.slice(first, last).map(({ node, depth }) => {
          const file = node.file;
          const pending = file ? pendingPaths.has(file.path) : false;
          const open = !file && expanded.has(node.relPath);
          const active = file !== undefined && file.path === activePath;
          return (
            <div
              key={file ? `f:${file.path}` : `d:${node.relPath}`}
              role="treeitem"
              aria-expanded={file ? undefined : open}
              aria-selected={active}
              data-rel-path={node.relPath}
              title={file ? (pending ? t("fileTree.pendingTitle", { path: file.path }) : file.path) : node.relPath}
              className={`flex cursor-pointer items-center gap-1 truncate pr-2 text-[13px] ${
                active ? "bg-accent/15 text-accent-strong" : "text-ink hover:bg-canvas"
              }`}
              style={{ height: ROW_HEIGHT, paddingLeft: 12 + depth * 16 + (file ? 20 : 0) }}
              onClick={() => (file ? onOpen(node) : onToggle(node.relPath))}
              onContextMenu={(event) => onMenu(event, node)}
            >
              {!file && <Icon name={open ? "chevronDown" : "chevronRight"} className="h-3.5 w-3.5 shrink-0 text-ink-muted" />}
              {!file && <Icon name={open ? "folderOpen" : "folder"} className="h-3.5 w-3.5 shrink-0 text-ink-muted" />}
              <span className="truncate">{node.name}</span>
              {pending && <span className="shrink-0 text-xs text-amber-600">{t("fileTree.pendingBadge")}</span>}
            </div>
          );
        })}
      </RowWindowRows>
    </div>
  );
}
