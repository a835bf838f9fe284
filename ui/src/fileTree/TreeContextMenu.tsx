// The tree's context menu: placed inside the window, closed by Escape, a scroll that moves what it
// was opened on, a resize, or a click or right click outside it.
import { useRef } from "react";
import { useDismiss } from "../components/useDismiss";
import { useTranslate } from "../i18n/I18nProvider";
import { MENU_WIDTH, placeMenu, type MenuAction } from "./contextMenu";

const LABEL_KEYS: Record<MenuAction, string> = {
  open: "fileTree.menu.open",
  create: "fileTree.menu.create",
  rename: "fileTree.menu.rename",
  delete: "fileTree.menu.delete",
};

export interface TreeContextMenuProps {
  x: number;
  y: number;
  actions: MenuAction[];
  /** The element the menu was opened on. */
  anchor: Element;
  onChoose(action: MenuAction): void;
  onClose(): void;
}

export function TreeContextMenu({ x, y, actions, anchor, onChoose, onClose }: TreeContextMenuProps) {
  const t = useTranslate();
  const menuRef = useRef<HTMLDivElement>(null);
  const { left, top } = placeMenu({ x, y }, actions.length, { width: window.innerWidth, height: window.innerHeight });

  useDismiss([menuRef], onClose, { scrollAnchor: anchor });

  return (
    <div
      ref={menuRef}
      role="menu"
      data-testid="tree-context-menu"
      className="fixed z-[90] rounded-lg border border-hairline bg-surface py-1 shadow-xl"
      style={{ left, top, width: MENU_WIDTH }}
      onContextMenu={(event) => event.preventDefault()}
    >
      {actions.map((action) => (
        <button
          key={action}
          type="button"
          role="menuitem"
          className={`block h-[34px] w-full px-3 text-left text-sm hover:bg-canvas ${
            action === "delete" ? "text-red-600 dark:text-red-400" : "text-ink"
          }`}
          onClick={() => onChoose(action)}
        >
          {t(LABEL_KEYS[action])}
        </button>
      ))}
    </div>
  );
}
