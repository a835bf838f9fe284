// The side panel of the documents and mind-map pages: the repository's notes or maps as a tree,
// opened by a click, created, renamed and deleted through the context menu.
import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent } from "react";
import { useLocation, useNavigate } from "react-router";
import { navigateToDocument, navigateToMindMap } from "../common/navigation";
import { showNotice } from "../common/notice";
import { useTranslate } from "../i18n/I18nProvider";
import { SearchPanel } from "../pages/search/SearchPanel";
import { currentRepository, currentRepositoryKind } from "../stores/dataSourceSelectors";
import { useDataSourceStore } from "../stores/dataSourceStore";
import { useDocumentStore } from "../stores/documentStore";
import { allFolders, buildFileTree, entryParts, folderPrefixes, type TreeNode } from "./buildFileTree";
import { menuActions, type MenuAction } from "./contextMenu";
import { useFileTreeStore, type TreeKind } from "./fileTreeStore";
import { TreeContextMenu } from "./TreeContextMenu";
import { TreeDialog, type DialogRequest } from "./TreeDialog";
import { TreeHeader } from "./TreeHeader";
import { TreeRows } from "./TreeRows";
import type { TreeContext } from "./treeOperations";

const TAB = "flex-1 border-b-2 px-3 py-2 text-xs font-medium transition-colors";

/** The tree's slice of the data source: its list, pending map and listing state. */
function useTreeList(tree: TreeKind) {
  const list = useDataSourceStore((state) => state.lists[tree]);
  const loadList = useDataSourceStore((state) => state.loadList);
  const load = useCallback(() => loadList(tree), [loadList, tree]);
  return { ...list, load };
}

/** The path of the open file: the open note, or the map named by the mind-map page's address. */
function useActivePath(tree: TreeKind): string | null {
  const notePath = useDocumentStore((state) => state.path);
  const { search } = useLocation();
  return tree === "docs" ? notePath : new URLSearchParams(search).get("file");
}

/**
 * On mount: loads the configuration when it is missing, and the list once the configuration is
 * there and nobody has listed yet. Once each: a failure shows in the panel and is not retried in a
 * loop; the refresh button and a repository switch list again.
 */
function useLoadOnMount(load: () => Promise<void>, loaded: boolean, listing: boolean) {
  const config = useDataSourceStore((state) => state.config);
  const loadConfig = useDataSourceStore((state) => state.loadConfig);
  const asked = useRef({ config: false, list: false });
  useEffect(() => {
    if (!config) {
      if (!asked.current.config && !useDataSourceStore.getState().loadingConfig) void loadConfig();
      asked.current.config = true;
    } else if (!loaded && !listing && !asked.current.list) {
      asked.current.list = true;
      void load();
    }
  }, [config, loaded, listing, load, loadConfig]);
}

interface TreeListingProps {
  tree: TreeKind;
  root: TreeNode;
  list: ReturnType<typeof useTreeList>;
  activePath: string | null;
  onOpen(node: TreeNode): void;
  onMenu(event: MouseEvent, node: TreeNode): void;
}

/** The rows, or why there are none, and the note that the listing was cut short. */
function TreeListing({ tree, root, list, activePath, onOpen, onMenu }: TreeListingProps) {
  const t = useTranslate();
  const expanded = useFileTreeStore((state) => state.expandedDirs[tree]);
  return (
    <>
      <TreeRows
        root={root}
        expanded={expanded}
        activePath={activePath}
        pendingPaths={list.pending}
        onToggle={(dir) => useFileTreeStore.getState().toggleDir(tree, dir)}
        onOpen={onOpen}
        onMenu={onMenu}
      />
      {list.entries.length === 0 && !list.listing && (
        <p className="px-4 py-3 text-xs text-ink-muted">{t(tree === "docs" ? "fileTree.docs.noFiles" : "fileTree.mindmap.noFiles")}</p>
      )}
      {list.truncated && <p className="px-4 py-2 text-xs text-amber-600">{t("fileTree.truncated")}</p>}
    </>
  );
}

function FilesTab({ tree }: { tree: TreeKind }) {
  const t = useTranslate();
  const navigate = useNavigate();
  const list = useTreeList(tree);
  const kind = useDataSourceStore(currentRepositoryKind);
  const repository = useDataSourceStore(currentRepository);
  const error = useDataSourceStore((state) => state.error);
  const sortMode = useFileTreeStore((state) => state.sortMode[tree]);
  const panelOpen = useFileTreeStore((state) => state.panelExpanded[tree]);
  const activePath = useActivePath(tree);
  const [menu, setMenu] = useState<{ x: number; y: number; anchor: Element; node: TreeNode; actions: MenuAction[] } | null>(null);
  const [dialog, setDialog] = useState<DialogRequest | null>(null);
  useLoadOnMount(list.load, list.loaded, list.listing);

  const root = useMemo(() => buildFileTree(list.entries, sortMode, t("status.fileList")), [list.entries, sortMode, t]);
  const folders = useMemo(() => allFolders(list.entries), [list.entries]);
  const rootPath = kind === "local" ? (repository?.local.rootPath?.trim() ?? "") : "";

  useEffect(() => {
    const open = activePath === null ? undefined : list.entries.find((entry) => entry.path === activePath);
    if (open) useFileTreeStore.getState().expandDirs(tree, folderPrefixes(entryParts(open).join("/")));
  }, [list.entries, activePath, tree]);

  const context: TreeContext = {
    tree,
    kind,
    root: rootPath,
    t,
    replaceLocation: (to) => void navigate(to, { replace: true }),
  };

  const openMenu = (event: MouseEvent, node: TreeNode) => {
    event.preventDefault();
    event.stopPropagation();
    const target = node.file ? "file" : node.relPath === "" ? "root" : "folder";
    setMenu({ x: event.clientX, y: event.clientY, anchor: event.currentTarget, node, actions: menuActions(target, tree === "docs", kind) });
  };
  const closeMenu = useCallback(() => setMenu(null), []);

  const openFile = (node: TreeNode) => {
    if (!node.file) return;
    if (tree === "docs") navigateToDocument({ path: node.file.path, source: kind, repositoryId: repository?.id ?? null });
    else navigateToMindMap(node.file.path);
  };

  const choose = (action: MenuAction) => {
    if (!menu) return;
    setMenu(null);
    if (action === "open") openFile(menu.node);
    else setDialog({ action, node: menu.node });
  };

  const localWithoutRoot = kind === "local" && rootPath === "";
  return (
    <div className="flex min-h-0 flex-1 flex-col" onContextMenu={(event) => !localWithoutRoot && openMenu(event, root)}>
      <TreeHeader tree={tree} total={list.total} listing={list.listing} folders={folders} onRefresh={() => void list.load()} />
      {error && (
        <div className="mx-3 my-2 rounded-md border border-red-500/30 bg-error-bg px-3 py-2 text-xs text-red-600 dark:text-red-400">{error}</div>
      )}
      {localWithoutRoot ? (
        <p className="px-4 py-3 text-xs leading-relaxed text-ink-muted">{t("fileTree.offlineRootMissing")}</p>
      ) : (
        panelOpen && (
          <TreeListing tree={tree} root={root} list={list} activePath={activePath} onOpen={openFile} onMenu={openMenu} />
        )
      )}
      {menu && <TreeContextMenu x={menu.x} y={menu.y} anchor={menu.anchor} actions={menu.actions} onChoose={choose} onClose={closeMenu} />}
      {dialog && (
        <TreeDialog
          request={dialog}
          context={context}
          onDone={(notice) => {
            setDialog(null);
            if (notice) showNotice(notice);
          }}
          onCancel={() => setDialog(null)}
        />
      )}
    </div>
  );
}

/** The panel with its two tabs: the tree, and search over the same kind of files. */
export function FileTreePanel({ tree }: { tree: TreeKind }) {
  const t = useTranslate();
  const [tab, setTab] = useState<"files" | "search">("files");
  const tabClass = (name: "files" | "search") =>
    `${TAB} ${tab === name ? "border-accent text-ink" : "border-transparent text-ink-muted hover:text-ink"}`;
  return (
    <div className="flex h-full flex-col">
      <div role="tablist" className="flex shrink-0 border-b border-hairline">
        <button type="button" role="tab" aria-selected={tab === "files"} className={tabClass("files")} onClick={() => setTab("files")}>
          {t("fileTree.tabs.files")}
        </button>
        <button type="button" role="tab" aria-selected={tab === "search"} className={tabClass("search")} onClick={() => setTab("search")}>
          {t("fileTree.tabs.search")}
        </button>
      </div>
      {tab === "files" ? <FilesTab tree={tree} /> : <SearchPanel scope={tree === "docs" ? "markdown" : "mindmap"} />}
    </div>
  );
}
