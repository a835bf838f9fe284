// Pure geometry of the annotation tools: text-selection rectangles merged into lines, strokes
// thinned, numbering and the list titles, and boxes kept inside the window.
import type { AnnotationRecord, Point, Rect } from "./annotationStore";

export interface ClientBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Two fragments whose tops differ by less than this belong to one line. */
const SAME_LINE_PX = 2;

/**
 * Merges a selection's client rectangles into one box per line: a box joins the first line whose
 * top is within 2 px of its own or that it overlaps vertically. Slivers under 0.5 px are dropped.
 * Lines come back sorted by top.
 */
export function mergeIntoLines(boxes: readonly ClientBox[]): ClientBox[] {
  const lines: ClientBox[] = [];
  for (const box of boxes) {
    if (box.width < 0.5 || box.height < 0.5) continue;
    const line = lines.find(
      (candidate) =>
        Math.abs(candidate.top - box.top) < SAME_LINE_PX ||
        (box.top < candidate.top + candidate.height && candidate.top < box.top + box.height),
    );
    if (!line) {
      lines.push({ ...box });
      continue;
    }
    const left = Math.min(line.left, box.left);
    const top = Math.min(line.top, box.top);
    const right = Math.max(line.left + line.width, box.left + box.width);
    const bottom = Math.max(line.top + line.height, box.top + box.height);
    Object.assign(line, { left, top, width: right - left, height: bottom - top });
  }
  return lines.sort((a, b) => a.top - b.top);
}

/** A client box in page units: relative to the page's top-left corner, divided by the zoom. */
export function toPageRect(box: ClientBox, pageLeft: number, pageTop: number, zoom: number): Rect {
  return { x: (box.left - pageLeft) / zoom, y: (box.top - pageTop) / zoom, w: box.width / zoom, h: box.height / zoom };
}

const distance = (a: Point, b: Point) => Math.hypot(a.x - b.x, a.y - b.y);

/** Keeps the ends of a stroke and every point at least 1.5 units from the last kept one. */
export function simplifyStroke(points: readonly Point[]): Point[] {
  if (points.length < 3) return [...points];
  const kept = [points[0]];
  for (let i = 1; i < points.length - 1; i += 1) {
    if (distance(points[i], kept[kept.length - 1]) >= 1.5) kept.push(points[i]);
  }
  kept.push(points[points.length - 1]);
  return kept;
}

/** Whether a moving pointer has gone far enough (0.8 units) to add a point. */
export const farEnoughForInk = (last: Point, next: Point): boolean => distance(last, next) >= 0.8;

/** Numbers from 1 by page, then by creation time (none counts as 0). */
export function numberAnnotations(records: readonly AnnotationRecord[]): Map<string, number> {
  const sorted = [...records].sort((a, b) => a.page - b.page || (a.createdAt ?? 0) - (b.createdAt ?? 0));
  return new Map(sorted.map((record, index) => [record.id, index + 1]));
}

export const KIND_NAMES: Record<string, string> = { highlight: "高亮", underline: "下划线", ink: "手绘", note: "便签" };

/** The list title: "手绘批注" for ink, else the quote or text cut to 20 characters. */
export function annotationTitle(record: AnnotationRecord): string {
  if (record.type === "ink") return "手绘批注";
  const text = record.quote || record.text || "（无内容）";
  const characters = [...text];
  return characters.length > 20 ? `${characters.slice(0, 20).join("")}…` : text;
}

/** The record's anchor: first rectangle's corner, first ink point, or the note's position. */
export function annotationAnchor(record: AnnotationRecord): Point {
  if (record.rects?.length) return { x: record.rects[0].x, y: record.rects[0].y };
  const first = record.paths?.find((path) => path.length > 0)?.[0];
  if (first) return first;
  return { x: record.x ?? 0, y: record.y ?? 0 };
}

/** A position for a box of the given size, kept `margin` px inside a window of the given size. */
export function keepInside(left: number, top: number, width: number, height: number, viewWidth: number, viewHeight: number, margin = 8) {
  return {
    left: Math.max(margin, Math.min(left, viewWidth - width - margin)),
    top: Math.max(margin, Math.min(top, viewHeight - height - margin)),
  };
}
