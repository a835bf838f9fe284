// The tree's context menu: placed inside the window, closed by Escape, a scroll that moves what it
// was opened on, a resize, or a click or right click outside it.
import { useEffect, useRef } from "react";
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

  useEffect(() => {
    const outside = (event: MouseEvent) => {
      if (!(event.target instanceof Node && menuRef.current?.contains(event.target))) onClose();
    };
    const onKey = (event: KeyboardEvent) => event.key === "Escape" && onClose();
    // Only a scroll that carries the anchor away (or any, once the anchor is gone from the page):
    // another part of the window scrolling, such as an editor beside the tree, leaves the menu
    // by what it was opened on.
    const onScroll = (event: Event) => {
      const scrolled = event.target;
      if (!anchor.isConnected || scrolled instanceof Document || (scrolled instanceof Node && scrolled.contains(anchor))) onClose();
    };
    const listeners: Array<[string, EventListener, boolean]> = [
      ["mousedown", outside as EventListener, true],
      ["contextmenu", outside as EventListener, true],
      ["keydown", onKey as EventListener, false],
      ["scroll", onScroll, true],
      ["resize", onClose, false],
    ];
    for (const [type, listener, capture] of listeners) window.addEventListener(type, listener, capture);
    return () => {
      for (const [type, listener, capture] of listeners) window.removeEventListener(type, listener, capture);
    };
  }, [anchor, onClose]);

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
