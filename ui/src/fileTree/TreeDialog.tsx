// Which dialog a menu choice opens, with its texts for the tree and repository kind.
import { useTranslate } from "../i18n/I18nProvider";
import type { TreeNode } from "./buildFileTree";
import { DeleteDialog, NameDialog } from "./TreeDialogs";
import { joinRootPath } from "./repositoryPaths";
import { createInTree, deleteInTree, renameInTree, type TreeContext } from "./treeOperations";

export interface DialogRequest {
  action: "create" | "rename" | "delete";
  node: TreeNode;
}

interface TreeDialogProps {
  request: DialogRequest;
  context: TreeContext;
  /** The operation succeeded; `notice` is what to tell the user (null: nothing happened). */
  onDone(notice: string | null): void;
  onCancel(): void;
}

/** A local node's absolute location, a remote folder's path, or the root's label. */
function subtitleOf(context: TreeContext, node: TreeNode, rootLabel: string): string {
  if (context.kind === "remote") return node.relPath || rootLabel;
  if (node.file) return node.file.path;
  return context.root ? joinRootPath(context.root, node.relPath) : "";
}

/** Without a root nothing local can run; the dialog shows why. */
function guarded<T>(context: TreeContext, run: () => Promise<T>): Promise<T> {
  if (context.kind === "local" && !context.root) return Promise.reject(new Error(context.t("fileTree.errors.offlineRoot")));
  return run();
}

export function TreeDialog({ request, context, onDone, onCancel }: TreeDialogProps) {
  const t = useTranslate();
  const { node } = request;
  const docs = context.tree === "docs";
  const subtitle = subtitleOf(context, node, t("fileTree.rootLabel"));

  if (request.action === "delete") {
    return (
      <DeleteDialog
        title={t(docs ? "fileTree.dialog.deleteFileTitle" : "fileTree.dialog.deleteMindmapTitle")}
        path={subtitle}
        onCancel={onCancel}
        onConfirm={async () => onDone(await guarded(context, () => deleteInTree(context, node)))}
      />
    );
  }
  if (request.action === "rename") {
    const file = node.file !== undefined;
    return (
      <NameDialog
        title={t(file ? "fileTree.dialog.renameFileTitle" : "fileTree.dialog.renameDirTitle")}
        subtitle={subtitle}
        placeholder={t(file ? "fileTree.dialog.newFileNamePlaceholder" : "fileTree.dialog.newDirNamePlaceholder")}
        confirmLabel={t("fileTree.dialog.rename")}
        initialName={node.name}
        onCancel={onCancel}
        onSubmit={async (name) => onDone(await guarded(context, () => renameInTree(context, node, name)))}
      />
    );
  }
  const remote = context.kind === "remote";
  const hintKey = docs ? (remote ? "docRemoteHint" : "docLocalHint") : remote ? "mindmapRemoteHint" : "mindmapLocalHint";
  return (
    <NameDialog
      title={t(docs ? "fileTree.dialog.newFileTitle" : "fileTree.dialog.newMindmapTitle")}
      subtitle={subtitle}
      placeholder={t(docs ? "fileTree.dialog.newFilePlaceholder" : "fileTree.dialog.newMindmapPlaceholder")}
      hint={t(`fileTree.dialog.${hintKey}`)}
      confirmLabel={t("fileTree.dialog.create")}
      onCancel={onCancel}
      onSubmit={async (name) => onDone(await guarded(context, () => createInTree(context, node.relPath, name)))}
    />
  );
}
