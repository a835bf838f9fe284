// What the tree's context menu offers and where it opens.
import type { RepositoryKind } from "../lib/commands/repositoryRecords";

export type MenuAction = "open" | "create" | "rename" | "delete";
export type MenuTarget = "file" | "root" | "folder";

export const MENU_WIDTH = 180;
export const MENU_ITEM_HEIGHT = 34;
export const MENU_PADDING = 8;
export const MENU_EDGE_GAP = 8;

/** The actions for a node. Remote files can only be opened; folders of remote and km trees only take new files. */
export function menuActions(target: MenuTarget, docsTree: boolean, kind: RepositoryKind): MenuAction[] {
  if (target === "file") return kind === "local" ? ["rename", "delete"] : ["open"];
  if (target === "folder" && docsTree && kind === "local") return ["create", "rename"];
  return ["create"];
}

/** The menu's top-left corner: at the pointer, moved to stay 8 px inside every window edge. */
export function placeMenu(
  pointer: { x: number; y: number },
  itemCount: number,
  viewport: { width: number; height: number },
): { left: number; top: number } {
  const height = itemCount * MENU_ITEM_HEIGHT + MENU_PADDING;
  const clamp = (value: number, size: number, limit: number) =>
    Math.max(MENU_EDGE_GAP, Math.min(value, limit - size - MENU_EDGE_GAP));
  return { left: clamp(pointer.x, MENU_WIDTH, viewport.width), top: clamp(pointer.y, height, viewport.height) };
}
