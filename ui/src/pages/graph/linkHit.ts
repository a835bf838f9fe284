// Which link lies under the pointer. The canvas library is given no links (registering thousands
// of them for its own hit test held the page for a large vault), so the page finds the link whose
// tooltip to show itself, from the positions the links are drawn at.
import type { Point } from "./graphDrawing";
import type { Positioned } from "./viewport";

/** A link as the hit test sees it: its two ends, where the layout last put them. */
export interface HitLink {
  source: Positioned;
  target: Positioned;
}

/** The squared distance from `point` to the segment from `a` to `b`. */
function squaredDistanceToSegment(point: Point, a: Point, b: Point): number {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const lengthSquared = dx * dx + dy * dy;
  const along = lengthSquared === 0 ? 0 : Math.max(0, Math.min(1, ((point.x - a.x) * dx + (point.y - a.y) * dy) / lengthSquared));
  const ox = point.x - (a.x + along * dx);
  const oy = point.y - (a.y + along * dy);
  return ox * ox + oy * oy;
}

const positionOf = (end: Positioned): Point | null =>
  end.x !== undefined && end.y !== undefined && Number.isFinite(end.x) && Number.isFinite(end.y) ? { x: end.x, y: end.y } : null;

/**
 * The link under `point` (graph units) among those `hittable` allows: one whose stroke,
 * `hoverWidthOf` graph units wide, covers the point; of several the last, as it is drawn on top.
 * Null when none does; a link with an end without a finite position is never hit.
 */
export function linkAt<Link extends HitLink>(links: readonly Link[], point: Point, hittable: (link: Link) => boolean, hoverWidthOf: (link: Link) => number): Link | null {
  for (let index = links.length - 1; index >= 0; index--) {
    const link = links[index];
    if (!hittable(link)) continue;
    const a = positionOf(link.source);
    const b = positionOf(link.target);
    if (!a || !b) continue;
    const reach = hoverWidthOf(link) / 2;
    if (squaredDistanceToSegment(point, a, b) <= reach * reach) return link;
  }
  return null;
}
