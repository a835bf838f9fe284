// Closing a floating menu or popover the way menus close: on Escape, on a press of any button
// outside it, when the window is resized and, for a menu opened beside an element, on a scroll that
// carries that element away (another part of the window scrolling, such as an editor beside it,
// leaves the menu open). The
// press is only watched, never stopped, so the click or right click that closed the menu still
// does its own work (another menu opens at once).
import { useEffect, useRef, type RefObject } from "react";

export interface DismissOptions {
  /** Whether the menu is open; nothing is watched while it is not. */
  open?: boolean;
  /** The element a menu placed at a point was opened on: a scroll of the window or of a container
   *  holding it closes the menu, and so does any scroll once it has left the page. */
  scrollAnchor?: Node;
}

/** `inside`: the elements a press may hit without closing (the menu, the button that opens it). */
export function useDismiss(inside: ReadonlyArray<RefObject<HTMLElement | null>>, onClose: () => void, { open = true, scrollAnchor }: DismissOptions = {}) {
  const insideNow = useRef(inside);
  insideNow.current = inside;
  useEffect(() => {
    if (!open) return;
    const outside = (event: MouseEvent) => {
      const target = event.target;
      if (!(target instanceof Node && insideNow.current.some((ref) => ref.current?.contains(target)))) onClose();
    };
    const onKey = (event: KeyboardEvent) => event.key === "Escape" && onClose();
    const listeners: Array<[string, EventListener, boolean]> = [
      ["mousedown", outside as EventListener, true],
      ["contextmenu", outside as EventListener, true],
      ["keydown", onKey as EventListener, false],
      ["resize", onClose, false],
    ];
    if (scrollAnchor) {
      const onScroll = (event: Event) => {
        const scrolled = event.target;
        const carriesAnchor = scrolled instanceof Document || (scrolled instanceof Node && scrolled.contains(scrollAnchor));
        if (!scrollAnchor.isConnected || carriesAnchor) onClose();
      };
      listeners.push(["scroll", onScroll, true]);
    }
    for (const [type, listener, capture] of listeners) window.addEventListener(type, listener, capture);
    return () => {
      for (const [type, listener, capture] of listeners) window.removeEventListener(type, listener, capture);
    };
  }, [open, onClose, scrollAnchor]);
}
