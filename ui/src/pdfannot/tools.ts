// The annotation tools: select (text marks, picking and deleting), ink strokes and notes, with the
// selection toolbar, the deletion tip, the note editor and the note tooltip.
import type { AnnotationRecord, AnnotationStore, Point } from "./annotationStore";
import { farEnoughForInk, keepInside, mergeIntoLines, simplifyStroke, toPageRect } from "./geometry";
import type { PdfViewer } from "./viewer";

export type Tool = "select" | "ink" | "note";

export interface ToolContext {
  viewer: PdfViewer;
  store: AnnotationStore;
  color(): string;
  selectedId(): string | null;
  select(id: string | null): void;
}

const SVG = "http://www.w3.org/2000/svg";

const byId = <T extends HTMLElement>(id: string) => document.getElementById(id) as T;

/** True while the focus is in a field that takes text, where keys belong to the field. */
export function typingInField(): boolean {
  const active = document.activeElement;
  return active instanceof HTMLTextAreaElement || (active instanceof HTMLInputElement && active.type !== "color") ||
    (active instanceof HTMLElement && active.isContentEditable);
}

export class AnnotationTools {
  tool: Tool = "select";
  private stroke: { page: number; points: Point[]; preview: SVGPolylineElement } | null = null;
  private editing: { record: AnnotationRecord | null; page: number; x: number; y: number } | null = null;
  private readonly tip = byId<HTMLDivElement>("delete-tip");
  private readonly tooltip = byId<HTMLDivElement>("note-tooltip");
  private readonly selectionBar = byId<HTMLDivElement>("selection-toolbar");
  private readonly editor = byId<HTMLDivElement>("note-editor");

  constructor(private readonly context: ToolContext) {
    this.wireSelectionBar();
    this.wireNoteEditor();
    document.addEventListener("mousedown", (event) => this.onDocumentPress(event));
    document.addEventListener("keydown", (event) => this.onKey(event));
    byId("viewer").addEventListener("mouseup", () => setTimeout(() => this.offerTextMarks(), 0));
  }

  setTool(tool: Tool): void {
    this.tool = tool;
    document.body.dataset.tool = tool;
    this.selectionBar.hidden = true;
    if (tool === "select") this.context.select(null);
    else this.tip.hidden = true;
    document.querySelectorAll<HTMLButtonElement>(".tool").forEach((button) => button.classList.toggle("active", button.dataset.tool === tool));
  }

  /** Gives a page wrapper its annotation layer (once) and answers it. */
  ensureLayer(wrapper: HTMLDivElement, page: number): HTMLDivElement {
    let layer = wrapper.querySelector<HTMLDivElement>(":scope > .annot-layer");
    if (layer) return layer;
    layer = document.createElement("div");
    layer.className = "annot-layer";
    layer.dataset.page = String(page);
    layer.addEventListener("pointerdown", (event) => this.onLayerPress(event, layer!, page));
    layer.addEventListener("pointermove", (event) => this.onLayerMove(event, page));
    layer.addEventListener("pointerup", () => this.endStroke());
    layer.addEventListener("pointercancel", () => this.endStroke());
    layer.addEventListener("mouseover", (event) => this.showNoteTooltip(event));
    layer.addEventListener("mouseout", () => (this.tooltip.hidden = true));
    wrapper.append(layer);
    return layer;
  }

  /** Opens the note editor for an existing note. */
  editNote(record: AnnotationRecord): void {
    const wrapper = this.context.viewer.wrapper(record.page);
    const box = wrapper?.getBoundingClientRect();
    const zoom = this.context.viewer.zoom;
    this.openEditor({ record, page: record.page, x: record.x ?? 0, y: record.y ?? 0 },
      box ? box.left + (record.x ?? 0) * zoom : 400, box ? box.top + (record.y ?? 0) * zoom : 300);
  }

  private pagePoint(event: MouseEvent, page: number): Point {
    const box = this.context.viewer.wrapper(page)!.getBoundingClientRect();
    const zoom = this.context.viewer.zoom;
    return { x: (event.clientX - box.left) / zoom, y: (event.clientY - box.top) / zoom };
  }

  private onLayerPress(event: PointerEvent, layer: HTMLDivElement, page: number): void {
    const target = event.target as Element;
    const annotated = target.closest("[data-annot-id]") as HTMLElement | SVGElement | null;
    if (annotated) {
      this.pick(annotated.dataset.annotId!, annotated);
      return;
    }
    if (event.button !== 0) return;
    if (this.tool === "ink") {
      event.preventDefault();
      layer.setPointerCapture?.(event.pointerId);
      const preview = document.createElementNS(SVG, "polyline");
      preview.setAttribute("class", "ink-preview");
      preview.setAttribute("stroke", this.context.color());
      let vector = layer.querySelector<SVGSVGElement>(":scope > svg.ink-live");
      if (!vector) {
        vector = document.createElementNS(SVG, "svg");
        vector.setAttribute("class", "ink-live");
        layer.append(vector);
      }
      const size = this.context.viewer.baseSize(page);
      vector.setAttribute("viewBox", `0 0 ${size.width} ${size.height}`);
      vector.setAttribute("preserveAspectRatio", "none");
      vector.append(preview);
      this.stroke = { page, points: [this.pagePoint(event, page)], preview };
      this.drawPreview();
    } else if (this.tool === "note") {
      event.preventDefault();
      const point = this.pagePoint(event, page);
      this.openEditor({ record: null, page, x: point.x, y: point.y }, event.clientX, event.clientY);
    }
  }

  private onLayerMove(event: PointerEvent, page: number): void {
    if (!this.stroke || this.stroke.page !== page) return;
    const point = this.pagePoint(event, page);
    if (!farEnoughForInk(this.stroke.points[this.stroke.points.length - 1], point)) return;
    this.stroke.points.push(point);
    this.drawPreview();
  }

  private drawPreview(): void {
    if (!this.stroke) return;
    this.stroke.preview.setAttribute("points", this.stroke.points.map((point) => `${point.x.toFixed(2)},${point.y.toFixed(2)}`).join(" "));
  }

  private endStroke(): void {
    const stroke = this.stroke;
    if (!stroke) return;
    this.stroke = null;
    stroke.preview.remove();
    const points = simplifyStroke(stroke.points);
    if (points.length < 2) return;
    this.context.store.add({ type: "ink", page: stroke.page, color: this.context.color(), width: 3, paths: [points] });
  }

  private pick(id: string, element: Element): void {
    this.context.select(id);
    const record = this.context.store.get(id);
    if (!record || this.tool !== "select") return;
    if (record.type === "note") {
      this.editNote(record);
      return;
    }
    const box = element.getBoundingClientRect();
    this.tip.hidden = false;
    const width = this.tip.offsetWidth;
    const height = this.tip.offsetHeight;
    const above = box.top - height - 6;
    const top = above < 8 ? box.bottom + 6 : above;
    const place = keepInside(box.left + box.width / 2 - width / 2, top, width, height, window.innerWidth, window.innerHeight);
    this.tip.style.left = `${place.left}px`;
    this.tip.style.top = `${place.top}px`;
  }

  private onDocumentPress(event: MouseEvent): void {
    const target = event.target as Element;
    if (!target.closest("[data-annot-id]") && !target.closest("#note-editor")) this.tip.hidden = true;
    if (!target.closest("#selection-toolbar")) this.selectionBar.hidden = true;
  }

  private onKey(event: KeyboardEvent): void {
    if ((event.key === "Delete" || event.key === "Backspace") && !typingInField()) {
      const id = this.context.selectedId();
      if (!id) return;
      event.preventDefault();
      this.context.store.remove(id);
      this.context.select(null);
      this.tip.hidden = true;
    }
  }

  // ---- text marks ----

  private offerTextMarks(): void {
    if (this.tool !== "select") return;
    const selection = window.getSelection();
    if (!selection || selection.isCollapsed || selection.rangeCount === 0) return;
    const textLayer = (selection.anchorNode?.parentElement ?? null)?.closest(".textLayer");
    if (!textLayer) return;
    const box = selection.getRangeAt(0).getBoundingClientRect();
    if (box.width < 1 || box.height < 1) return;
    const bar = this.selectionBar;
    bar.hidden = false;
    const above = box.top - bar.offsetHeight - 8;
    const top = above < 8 ? box.bottom + 8 : above;
    const place = keepInside(box.left + box.width / 2 - bar.offsetWidth / 2, top, bar.offsetWidth, bar.offsetHeight, window.innerWidth, window.innerHeight);
    bar.style.left = `${place.left}px`;
    bar.style.top = `${place.top}px`;
  }

  private wireSelectionBar(): void {
    this.selectionBar.addEventListener("click", (event) => {
      const mark = (event.target as HTMLElement).closest("button")?.dataset.mark;
      if (mark === "highlight" || mark === "underline") this.markSelection(mark);
    });
  }

  private markSelection(type: "highlight" | "underline"): void {
    const selection = window.getSelection();
    this.selectionBar.hidden = true;
    if (!selection || selection.rangeCount === 0) return;
    const wrapper = selection.anchorNode?.parentElement?.closest<HTMLDivElement>(".page");
    if (!wrapper) return;
    const page = Number(wrapper.dataset.page);
    const pageBox = wrapper.getBoundingClientRect();
    const boxes = [...selection.getRangeAt(0).getClientRects()].map(({ left, top, width, height }) => ({ left, top, width, height }));
    const lines = mergeIntoLines(boxes);
    const rects = lines.map((line) => toPageRect(line, pageBox.left, pageBox.top, this.context.viewer.zoom));
    const quote = selection.toString();
    selection.removeAllRanges();
    if (rects.length === 0) return;
    this.context.store.add({ type, page, color: this.context.color(), rects, quote });
  }

  // ---- notes ----

  private wireNoteEditor(): void {
    const text = this.editor.querySelector("textarea")!;
    this.editor.addEventListener("click", (event) => {
      const action = (event.target as HTMLElement).closest("button")?.dataset.action;
      const editing = this.editing;
      if (!action || !editing) return;
      if (action === "save") {
        const value = text.value.trim();
        if (editing.record) {
          if (value === "") this.context.store.remove(editing.record.id);
          else this.context.store.update(editing.record.id, { text: value });
        } else if (value !== "") {
          this.context.store.add({ type: "note", page: editing.page, x: editing.x, y: editing.y, text: value, color: this.context.color() });
        }
      } else if (action === "delete" && editing.record) {
        this.context.store.remove(editing.record.id);
        this.context.select(null);
        this.tip.hidden = true;
      }
      this.closeEditor();
    });
  }

  private openEditor(editing: NonNullable<AnnotationTools["editing"]>, left: number, top: number): void {
    this.editing = editing;
    const text = this.editor.querySelector("textarea")!;
    text.value = editing.record?.text ?? "";
    (this.editor.querySelector('[data-action="delete"]') as HTMLElement).hidden = editing.record === null;
    this.editor.hidden = false;
    const place = keepInside(left, top, this.editor.offsetWidth || 260, this.editor.offsetHeight, window.innerWidth, window.innerHeight);
    this.editor.style.left = `${place.left}px`;
    this.editor.style.top = `${place.top}px`;
    text.focus();
  }

  private closeEditor(): void {
    this.editing = null;
    this.editor.hidden = true;
  }

  private showNoteTooltip(event: MouseEvent): void {
    const marker = (event.target as Element).closest(".annot-note") as HTMLElement | null;
    const record = marker ? this.context.store.get(marker.dataset.annotId ?? "") : undefined;
    if (!marker || !record?.text) return;
    this.tooltip.textContent = record.text;
    this.tooltip.hidden = false;
    const box = marker.getBoundingClientRect();
    const width = this.tooltip.offsetWidth;
    const height = this.tooltip.offsetHeight;
    const roomRight = box.right + 8 + width <= window.innerWidth - 8;
    const left = roomRight ? box.right + 8 : box.left + box.width / 2 - width / 2;
    const top = roomRight ? box.top + box.height / 2 - height / 2 : box.bottom + 8;
    const place = keepInside(left, top, width, height, window.innerWidth, window.innerHeight);
    this.tooltip.style.left = `${place.left}px`;
    this.tooltip.style.top = `${place.top}px`;
  }
}
