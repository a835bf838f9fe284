// Line numbers drawn in a layer of the editor instead of CodeMirror's gutter. The gutter is a
// column as tall as the whole document beside the text: on a long note every keystroke made the
// engine lay out and paint that column again, which cost about as much as the rest of the key.
// The layer holds only the numbers of the lines in the viewport, each placed at its line's top,
// in an element of no size of its own; the scroller keeps the column's width free on its left,
// so the text sits where it sat beside the gutter. The numbers look as the gutter's did: the
// same classes, width, alignment and colour, the number at a wrapped line's first visual line,
// and the gutter's line classes (the active line's highlight) on the lines that have them.
import { RangeSet, type EditorState } from "@codemirror/state";
import { BlockType, EditorView, gutterLineClass, layer, type BlockInfo, type LayerMarker, type ViewUpdate } from "@codemirror/view";

/** One number beside the text: where its line's box starts and how tall it is, in pixels from the top of the scrolled content. */
export interface LineNumberRow {
  number: number;
  top: number;
  height: number;
  /** The gutter's classes for the line ("cm-gutterElement" and those of the line-class facet). */
  className: string;
}

/**
 * The numbers for the given line blocks (the viewport's, in order). A block of text gets the
 * number of the line it starts; a block made of several (a line with replaced or widget parts)
 * is numbered once, at its first text part; blocks of widgets alone get none. `paddingTop` is
 * the space above the document's first line.
 */
export function lineNumberRows(state: EditorState, blocks: readonly BlockInfo[], paddingTop: number): LineNumberRow[] {
  const rows: LineNumberRow[] = [];
  if (blocks.length === 0) return rows;
  const lineClasses = RangeSet.iter(state.facet(gutterLineClass), blocks[0].from);
  for (const block of blocks) {
    const text = Array.isArray(block.type) ? block.type.find((part) => part.type === BlockType.Text) : block.type === BlockType.Text ? block : undefined;
    if (!text) continue;
    let className = "cm-gutterElement";
    while (lineClasses.value && lineClasses.from <= text.from) {
      if (lineClasses.from === text.from && lineClasses.value.elementClass) className += ` ${lineClasses.value.elementClass}`;
      lineClasses.next();
    }
    rows.push({ number: state.doc.lineAt(text.from).number, top: paddingTop + text.top, height: text.height, className });
  }
  return rows;
}

class LineNumberMarker implements LayerMarker {
  constructor(private readonly row: LineNumberRow) {}

  eq(other: LineNumberMarker): boolean {
    const [a, b] = [this.row, other.row];
    return a.number === b.number && a.top === b.top && a.height === b.height && a.className === b.className;
  }

  draw(): HTMLElement {
    const element = document.createElement("div");
    this.write(element, undefined);
    return element;
  }

  /** Reuses the element the previous marker drew, writing only what differs. */
  update(element: HTMLElement, previous: LineNumberMarker): boolean {
    this.write(element, previous.row);
    return true;
  }

  private write(element: HTMLElement, before: LineNumberRow | undefined): void {
    const row = this.row;
    if (before?.number !== row.number) element.textContent = String(row.number);
    if (before?.top !== row.top) element.style.top = `${row.top}px`;
    if (before?.height !== row.height) element.style.height = `${row.height}px`;
    if (before?.className !== row.className) element.className = row.className;
  }
}

/** The digits of the widest number the note can show: the column is as wide as that number. */
export function lineNumberDigits(lines: number): number {
  return String(Math.max(1, lines)).length;
}

// The gutter's width for its widest number: the number in the monospace font and the element's
// 8 px of padding, at least 20 px.
const COLUMN_WIDTH = "max(20px, calc(var(--line-number-digits) * 1ch + 8px))";

const lineNumberTheme = EditorView.theme({
  ".cm-scroller": { paddingLeft: COLUMN_WIDTH },
  // Gutter colour of a light editor, which the page's editor always is.
  ".cm-lineNumbers": { color: "#6c6c6c" },
  ".cm-lineNumbers .cm-gutterElement": { left: "0", width: COLUMN_WIDTH },
});

const lineNumberDigitsAttribute = EditorView.editorAttributes.compute(["doc"], (state) => ({
  style: `--line-number-digits: ${lineNumberDigits(state.doc.lines)}`,
}));

function lineClassesChanged(update: ViewUpdate): boolean {
  return update.startState.facet(gutterLineClass) !== update.state.facet(gutterLineClass);
}

/** Line numbers beside every line of the viewport, with the gutter's line classes (see the top of this file). */
export function lineNumberLayer() {
  return [
    lineNumberTheme,
    lineNumberDigitsAttribute,
    layer({
      above: false,
      class: "cm-lineNumbers",
      markers: (view) => lineNumberRows(view.state, view.viewportLineBlocks, view.documentPadding.top).map((row) => new LineNumberMarker(row)),
      update: (update) => update.docChanged || update.viewportChanged || lineClassesChanged(update),
    }),
  ];
}
