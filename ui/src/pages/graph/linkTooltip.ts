// The tooltip of the link under the pointer. It looks and sits as the canvas library's own node
// tooltip does (the library's class, below the pointer, above it near the bottom edge, shifted
// left in proportion across the width so it stays inside), and shows its text as text.
import type { Point } from "./graphDrawing";

/** The canvas library's tooltip class, whose style the library puts on the page. */
const TOOLTIP_CLASS = "float-tooltip-kap";

/** The CSS transform that places the tooltip relative to the pointer at `pointer` in a container of `width` × `height`. */
export function tooltipShift(pointer: Point, width: number, height: number): string {
  const across = width > 0 ? (pointer.x / width) * 100 : 0;
  const below = height > 130 && height - pointer.y < 100 ? "calc(-100% - 6px)" : "21px";
  return `translate(-${across}%,${below})`;
}

export class LinkTooltip {
  private readonly element = document.createElement("div");

  constructor(private readonly container: HTMLElement) {
    this.element.className = TOOLTIP_CLASS;
    this.element.dataset.testid = "graph-link-tooltip";
    this.element.style.display = "none";
    container.appendChild(this.element);
  }

  /** Shows `text` at `pointer`, in the container's pixels. */
  show(text: string, pointer: Point): void {
    if (this.element.textContent !== text) this.element.textContent = text;
    this.element.style.left = `${pointer.x}px`;
    this.element.style.top = `${pointer.y}px`;
    this.element.style.transform = tooltipShift(pointer, this.container.clientWidth, this.container.clientHeight);
    this.element.style.display = "inline";
  }

  hide(): void {
    this.element.style.display = "none";
  }

  remove(): void {
    this.element.remove();
  }
}
