// Where the floating settings window sits. It is anchored by its distance from the container's
// right edge and top, so it stays beside the right edge when the window grows or shrinks.
import type { WindowAnchor } from "./graphOptions";

export interface Size {
  width: number;
  height: number;
}

const MARGIN = 16;

/** The window's left and top inside the container, kept at least 16 px inside. */
export function shownPosition(anchor: WindowAnchor, container: Size, window: Size): { x: number; y: number } {
  return {
    x: Math.max(MARGIN, container.width - window.width - anchor.right),
    y: Math.max(MARGIN, Math.min(anchor.top, Math.max(MARGIN, container.height - MARGIN))),
  };
}

/**
 * The anchor after dragging the header to `pointer` (relative to the container), where `grab` is
 * the pointer's offset inside the header when the drag began.
 */
export function draggedAnchor(pointer: { x: number; y: number }, grab: { x: number; y: number }, container: Size, window: Size): WindowAnchor {
  const left = Math.max(0, pointer.x - grab.x);
  return {
    top: Math.max(0, pointer.y - grab.y),
    right: Math.max(MARGIN, container.width - left - window.width),
  };
}
