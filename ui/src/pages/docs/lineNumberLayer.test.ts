import { EditorSelection, EditorState, RangeSet, type Extension } from "@codemirror/state";
import { Decoration, EditorView, highlightActiveLineGutter, WidgetType } from "@codemirror/view";
import { afterEach, describe, expect, it } from "vitest";
import { lineNumberRows } from "./lineNumberLayer";

class Banner extends WidgetType {
  toDOM() {
    return document.createElement("div");
  }
}

const decorations = (ranges: ReturnType<Decoration["range"]>[]) => EditorView.decorations.of(RangeSet.of(ranges, true));

const TEXT = "one\ntwo\nthree\nfour";

let view: EditorView | undefined;
afterEach(() => view?.destroy());

function rowsOf(cursor: number, extensions: Extension) {
  view = new EditorView({
    parent: document.body,
    state: EditorState.create({ doc: TEXT, selection: EditorSelection.cursor(cursor), extensions: [highlightActiveLineGutter(), extensions] }),
  });
  return lineNumberRows(view.state, view.viewportLineBlocks, 18);
}

describe("the numbers beside the viewport's lines", () => {
  const banner = new Banner();
  it.each([
    { name: "plain lines", cursor: 5, decoration: [], numbers: [1, 2, 3, 4], active: [2] },
    // A block widget above a line belongs to that line's block: the number goes beside the text.
    { name: "a widget above a line", cursor: 0, decoration: [Decoration.widget({ widget: banner, block: true, side: -1 }).range(4)], numbers: [1, 2, 3, 4], active: [1] },
    { name: "lines replaced by a widget", cursor: 15, decoration: [Decoration.replace({ widget: banner, block: true }).range(4, 13)], numbers: [1, 4], active: [4] },
    // Lines two and three hidden inside line one, as folding does: one number for the joined line,
    // and a cursor inside the hidden lines marks none.
    { name: "lines hidden in another", cursor: 15, decoration: [Decoration.replace({}).range(3, 13)], numbers: [1, 4], active: [4] },
    { name: "a cursor in hidden lines", cursor: 5, decoration: [Decoration.replace({}).range(3, 13)], numbers: [1, 4], active: [] },
  ])("$name", ({ cursor, decoration, numbers, active }) => {
    const rows = rowsOf(cursor, decorations(decoration));
    expect(rows.map((row) => row.number)).toEqual(numbers);
    expect(rows.filter((row) => row.className === "cm-gutterElement cm-activeLineGutter").map((row) => row.number)).toEqual(active);
    expect(rows.filter((row) => row.className === "cm-gutterElement")).toHaveLength(numbers.length - active.length);
  });

  it("places each number at its line's text, below the space above the first line", () => {
    const rows = rowsOf(0, decorations([Decoration.widget({ widget: new Banner(), block: true, side: -1 }).range(4)]));
    const texts = view!.viewportLineBlocks.map((block) => (Array.isArray(block.type) ? block.type[1] : block));
    expect(rows.map((row) => [row.top, row.height])).toEqual(texts.map((text) => [18 + text.top, text.height]));
  });
});
