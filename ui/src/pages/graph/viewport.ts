// The part of the graph plane that the canvas shows. A large vault spreads far beyond the
// window, so drawing and the hit-test canvas pass over the nodes and links that cannot be seen.
import type { Point } from "./graphDrawing";

/** A rectangle of the graph plane, its sides in graph units. */
export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** A node as the simulation holds it: its position is unknown until the simulation places it. */
export interface Positioned {
  x?: number;
  y?: number;
}

/** Screen pixels around the window within which links are still drawn (wide links, arrows). */
export const VIEW_MARGIN_PX = 8;

/** Everything: the box to use before the canvas has been drawn once. */
export const EVERYWHERE: Box = { left: -Infinity, top: -Infinity, right: Infinity, bottom: Infinity };

/**
 * The box spanned by two opposite corners of the canvas given in graph units, widened by `margin`
 * graph units on every side.
 */
export function boxBetween(corner: Point, opposite: Point, margin: number): Box {
  return {
    left: Math.min(corner.x, opposite.x) - margin,
    top: Math.min(corner.y, opposite.y) - margin,
    right: Math.max(corner.x, opposite.x) + margin,
    bottom: Math.max(corner.y, opposite.y) + margin,
  };
}

/** Whether a circle of radius `radius` around `center` reaches into the box. */
export const circleInBox = (box: Box, center: Point, radius: number): boolean =>
  center.x + radius >= box.left && center.x - radius <= box.right && center.y + radius >= box.top && center.y - radius <= box.bottom;

/**
 * Whether the straight segment from `a` to `b` crosses or touches the box. A segment with an end
 * that has no finite position never does; every other segment is in `EVERYWHERE`.
 */
export function segmentInBox(box: Box, a: Positioned, b: Positioned): boolean {
  const { x: ax, y: ay } = a;
  const { x: bx, y: by } = b;
  if (ax === undefined || ay === undefined || bx === undefined || by === undefined) return false;
  return lineInBox(box, ax, ay, bx, by);
}

/**
 * `segmentInBox` for the segment from (ax, ay) to (bx, by). Called for every link in every frame,
 * so it allocates nothing.
 */
export function lineInBox(box: Box, ax: number, ay: number, bx: number, by: number): boolean {
  if (!(Number.isFinite(ax) && Number.isFinite(ay) && Number.isFinite(bx) && Number.isFinite(by))) return false;
  if (Math.max(ax, bx) < box.left || Math.min(ax, bx) > box.right) return false;
  if (Math.max(ay, by) < box.top || Math.min(ay, by) > box.bottom) return false;
  if (box === EVERYWHERE) return true;
  // The bounding boxes overlap: the segment misses the box only when all four corners lie on one
  // side of its line.
  const dx = bx - ax;
  const dy = by - ay;
  const topLeft = dx * (box.top - ay) - dy * (box.left - ax);
  const topRight = dx * (box.top - ay) - dy * (box.right - ax);
  const bottomLeft = dx * (box.bottom - ay) - dy * (box.left - ax);
  const bottomRight = dx * (box.bottom - ay) - dy * (box.right - ax);
  const allAbove = topLeft > 0 && topRight > 0 && bottomLeft > 0 && bottomRight > 0;
  const allBelow = topLeft < 0 && topRight < 0 && bottomLeft < 0 && bottomRight < 0;
  return !allAbove && !allBelow;
}
