// Draws a page's annotations over its canvas. Positions are percentages of the page's size at
// zoom 1, so a zoom change moves nothing here.
import type { AnnotationRecord } from "./annotationStore";
import { annotationAnchor } from "./geometry";
import type { PageSize } from "./viewer";

const SVG = "http://www.w3.org/2000/svg";
export const DEFAULT_COLOR = "#a5d6a7";

const percent = (value: number, whole: number) => `${(value / whole) * 100}%`;

function place(element: HTMLElement, x: number, y: number, size: PageSize, w?: number, h?: number): void {
  element.style.left = percent(x, size.width);
  element.style.top = percent(y, size.height);
  if (w !== undefined) element.style.width = percent(w, size.width);
  if (h !== undefined) element.style.height = percent(h, size.height);
}

function box(className: string, record: AnnotationRecord): HTMLDivElement {
  const element = document.createElement("div");
  element.className = `annot ${className}`;
  element.dataset.annotId = record.id;
  return element;
}

function drawMarks(layer: HTMLElement, record: AnnotationRecord, size: PageSize, color: string): void {
  for (const rect of record.rects ?? []) {
    if (record.type === "highlight") {
      const mark = box("annot-highlight", record);
      mark.style.backgroundColor = color;
      place(mark, rect.x, rect.y, size, rect.w, rect.h);
      layer.append(mark);
    } else {
      const height = Math.max(0.8, rect.h * 0.08);
      const bar = box("annot-underline", record);
      bar.style.backgroundColor = color;
      place(bar, rect.x, rect.y + rect.h - height, size, rect.w, height);
      layer.append(bar);
    }
  }
}

function drawInk(vector: SVGSVGElement, record: AnnotationRecord, color: string): void {
  for (const path of record.paths ?? []) {
    if (path.length < 2) continue;
    const line = document.createElementNS(SVG, "polyline");
    line.setAttribute("points", path.map((point) => `${point.x.toFixed(2)},${point.y.toFixed(2)}`).join(" "));
    line.setAttribute("stroke", color);
    line.setAttribute("stroke-width", String(record.width ?? 3));
    line.setAttribute("class", "annot annot-ink");
    line.dataset.annotId = record.id;
    vector.append(line);
  }
}

/** Redraws one page's layer with its records; `numbers` gives each record's badge. */
export function drawAnnotationLayer(
  layer: HTMLElement,
  records: readonly AnnotationRecord[],
  size: PageSize,
  numbers: ReadonlyMap<string, number>,
  selectedId: string | null,
): void {
  layer.replaceChildren();
  if (records.length === 0) return;
  const vector = document.createElementNS(SVG, "svg");
  vector.setAttribute("class", "annot-vector");
  vector.setAttribute("viewBox", `0 0 ${size.width} ${size.height}`);
  vector.setAttribute("preserveAspectRatio", "none");
  layer.append(vector);
  for (const record of records) {
    const color = typeof record.color === "string" && record.color !== "" ? record.color : DEFAULT_COLOR;
    if (record.type === "highlight" || record.type === "underline") drawMarks(layer, record, size, color);
    else if (record.type === "ink") drawInk(vector, record, color);
    else if (record.type === "note") {
      const marker = box("annot-note", record);
      marker.style.setProperty("--note-color", color);
      place(marker, record.x ?? 0, record.y ?? 0, size);
      layer.append(marker);
    }
    const anchor = annotationAnchor(record);
    const number = numbers.get(record.id);
    if (number !== undefined) {
      const badge = box("annot-badge", record);
      badge.textContent = String(number);
      place(badge, anchor.x, anchor.y, size);
      layer.append(badge);
    }
  }
  if (selectedId) {
    layer.querySelectorAll(`[data-annot-id="${CSS.escape(selectedId)}"]`).forEach((element) => element.classList.add("selected"));
  }
}
