// Create, rename and delete from a file tree. Local repositories go through the file commands
// (the back end applies the name rules and refuses any path that leaves the root); remote
// repositories only get pending entries, written to the service by their first save.
import { documentRoute } from "../common/navigation";
import type { Translate } from "../i18n/I18nProvider";
import { createDocument, deleteDocument, renamePath, type DocumentKind } from "../lib/commands/files";
import { NEW_MINDMAP_TEMPLATE } from "../pages/mindmap/newMindMap";
import { mindMapPage } from "../pages/mindmap/mindMapPageHooks";
import type { RepositoryKind } from "../lib/commands/repositoryRecords";
import { useDataSourceStore } from "../stores/dataSourceStore";
import { useDocumentStore } from "../stores/documentStore";
import { folderPrefixes, type TreeNode } from "./buildFileTree";
import { useFileTreeStore, type TreeKind } from "./fileTreeStore";
import { pendingEntry, pendingRemotePath } from "./remotePending";
import { joinRootPath, relativeToRoot } from "./repositoryPaths";

export interface TreeContext {
  tree: TreeKind;
  kind: RepositoryKind;
  /** The local repository's root, trimmed; "" when none is set (or the repository is remote). */
  root: string;
  t: Translate;
  /** Replaces the current location (no new history entry). */
  replaceLocation(to: string): void;
}

const commandKind = (tree: TreeKind): DocumentKind => (tree === "docs" ? "markdown" : "km");

function requireRoot(context: TreeContext): string {
  if (!context.root) throw new Error(context.t("fileTree.errors.offlineRoot"));
  return context.root;
}

const reloadList = (tree: TreeKind) => useDataSourceStore.getState().loadList(tree);

/** A node's place on disk: a file's own path, a folder's relative path joined to the root. */
export function localLocation(context: TreeContext, node: TreeNode): string {
  return node.file ? node.file.path : joinRootPath(requireRoot(context), node.relPath);
}

async function createLocal(context: TreeContext, dir: string, name: string): Promise<string> {
  const root = requireRoot(context);
  const content = context.tree === "km" ? NEW_MINDMAP_TEMPLATE : "";
  const created = await createDocument(joinRootPath(root, dir), name, commandKind(context.tree), content);
  const relative = relativeToRoot(root, created.path);
  useFileTreeStore.getState().expandDirs(context.tree, folderPrefixes(relative));
  await reloadList(context.tree);
  return context.t("fileTree.toast.created", { name: relative || created.name });
}

async function createRemote(context: TreeContext, dir: string, name: string): Promise<string> {
  const store = useDataSourceStore.getState();
  const result = pendingRemotePath(context.tree, dir, name, store.lists[context.tree].entries);
  if (!result.ok) throw new Error(context.t(result.errorKey));
  store.addPending(context.tree, pendingEntry(result.path));
  useFileTreeStore.getState().expandDirs(context.tree, folderPrefixes(result.path));
  await reloadList(context.tree);
  const key = context.tree === "docs" ? "fileTree.toast.createdRemoteDoc" : "fileTree.toast.createdRemoteMindmap";
  return context.t(key, { path: result.path });
}

/** Creates a note or map named `name` in folder `dir`; answers the notice to show. */
export function createInTree(context: TreeContext, dir: string, name: string): Promise<string> {
  return context.kind === "remote" ? createRemote(context, dir, name) : createLocal(context, dir, name);
}

function renamedFolder(relPath: string, newName: string): string {
  const parts = relPath.split("/");
  parts[parts.length - 1] = newName;
  return parts.join("/");
}

/** Renames a node of a local repository; answers the notice to show, or null when the name is unchanged. */
export async function renameInTree(context: TreeContext, node: TreeNode, newName: string): Promise<string | null> {
  if (newName === node.name) return null;
  const oldLocation = localLocation(context, node);
  const renamed = await renamePath(oldLocation, newName, commandKind(context.tree));
  if (!node.file) useFileTreeStore.getState().remapDirs(context.tree, node.relPath, renamedFolder(node.relPath, renamed.name));
  if (context.tree === "docs") {
    const documents = useDocumentStore.getState();
    const before = documents.path;
    documents.remapActivePath(oldLocation, renamed.path);
    const after = useDocumentStore.getState().path;
    if (after !== null && after !== before) {
      context.replaceLocation(documentRoute({ path: after, source: "local", repositoryId: documents.repositoryId }));
    }
  } else {
    mindMapPage.remap(oldLocation, renamed.path);
  }
  await reloadList(context.tree);
  return context.t("fileTree.toast.renamed", { name: renamed.name });
}

/** Deletes a file of a local repository, closing it where it is open; answers the notice to show. */
export async function deleteInTree(context: TreeContext, file: TreeNode): Promise<string> {
  const path = localLocation(context, file);
  await deleteDocument(path);
  if (context.tree === "docs") {
    if (useDocumentStore.getState().path === path) {
      useDocumentStore.getState().closeDocument();
      context.replaceLocation("/docs");
    }
  } else {
    mindMapPage.close(path);
  }
  await reloadList(context.tree);
  return context.t("fileTree.toast.deleted", { name: file.name });
}
