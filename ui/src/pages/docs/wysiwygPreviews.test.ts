import { Editor } from "@tiptap/core";
import type { EditorState } from "@tiptap/pm/state";
import type { Decoration, DecorationSet } from "@tiptap/pm/view";
import { afterEach, describe, expect, it, vi } from "vitest";
import { wysiwygExtensions } from "./wysiwygExtensions";
import { buildDecorations, drawFormulasNearView, drawWaitingFormulas, previewsKey, renderFormula } from "./wysiwygPreviews";

// Building editors takes seconds when every core is busy.
const EDITOR_TEST_TIMEOUT_MS = 60000;

let editor: Editor | null = null;
afterEach(() => editor?.destroy());

const NOTE = "# T\n\nA $x^2$ and [[Wiki]] here.\n\n```mermaid\ngraph TD\n```\n\nB $$y$$ end `$z$` and [[Other]].\n\n- item $w$";

function describeSet(set: DecorationSet, state: EditorState): string[] {
  const kind = (decoration: Decoration) => {
    const spec = decoration.spec as { key?: string };
    if (spec.key) return `widget ${spec.key}`;
    return decoration.from === decoration.to ? "widget" : state.doc.textBetween(decoration.from, decoration.to, "|", "*");
  };
  return set.find().map((decoration) => `${decoration.from}-${decoration.to} ${kind(decoration)}`).sort();
}

const kept = (target: Editor) => describeSet(previewsKey.getState(target.state)!, target.state);
const fresh = (target: Editor) => describeSet(buildDecorations(target.state), target.state);

describe("WYSIWYG previews", { timeout: EDITOR_TEST_TIMEOUT_MS }, () => {
  it("stay what a fresh scan gives through edits and selection moves", () => {
    editor = new Editor({ element: document.createElement("div"), extensions: wysiwygExtensions(), content: NOTE });
    const target = editor;
    const steps: Array<() => void> = [
      () => target.commands.setTextSelection(8),
      () => target.commands.insertContentAt(8, "+1"),
      () => target.commands.setTextSelection(target.state.doc.content.size - 2),
      () => target.commands.insertContentAt(target.state.doc.content.size - 1, " $v$ [[New]]"),
      () => target.commands.setTextSelection(24),
      () => target.commands.deleteRange({ from: 4, to: 12 }),
      () => target.commands.setTextSelection(1),
    ];
    expect(kept(target)).toEqual(fresh(target));
    for (const step of steps) {
      step();
      expect(kept(target)).toEqual(fresh(target));
    }
  });

  it("hide a formula's source unless the selection is in it, and mark wiki links outside code", () => {
    editor = new Editor({ element: document.createElement("div"), extensions: wysiwygExtensions(), content: "A $x^2$ [[Wiki]] `[[code]]`" });
    editor.commands.setTextSelection(1);
    expect(kept(editor)).toEqual(["3-8 $x^2$", "3-3 widget math:false:x^2", "9-17 [[Wiki]]"].sort());
    editor.commands.setTextSelection(5);
    expect(kept(editor)).toEqual(["9-17 [[Wiki]]"]);
  });
});

/** A box at `top` of `height` pixels (client coordinates). */
function box(top: number, height: number): DOMRect {
  return { top, bottom: top + height, left: 0, right: 800, height, width: 800, x: 0, y: top, toJSON: () => ({}) } as DOMRect;
}

/**
 * An editor surface of blocks 500 px high, the first at `firstTop`, each holding one waiting
 * formula whose source names its block; `shown` tells whether the surface is laid out at all.
 */
function surfaceOfBlocks(count: number, firstTop: number, shown = true): HTMLElement {
  const surface = document.createElement("div");
  for (let index = 0; index < count; index++) {
    const block = document.createElement("p");
    block.append(renderFormula({ source: `b${index}`, display: false }));
    vi.spyOn(block, "getBoundingClientRect").mockReturnValue(box(firstTop + 500 * index, 500));
    surface.append(block);
  }
  vi.spyOn(surface, "getClientRects").mockReturnValue((shown ? [box(firstTop, 500 * count)] : []) as unknown as DOMRectList);
  return surface;
}

const drawnBlocks = (surface: HTMLElement) =>
  [...surface.children].flatMap((block, index) => (block.querySelector(".katex") ? [index] : []));

describe("formulas drawn near view", () => {
  // The window is 768 px high; formulas are drawn within 800 px above and below it.
  it.each([
    { where: "the note's top in view", firstTop: 0, drawn: [0, 1, 2, 3] },
    { where: "scrolled far down", firstTop: -10_000, drawn: [18, 19, 20, 21, 22, 23] },
    { where: "scrolled to the end", firstTop: -19_000, drawn: [36, 37, 38, 39] },
  ])("draws only the blocks near the visible part with $where", ({ firstTop, drawn }) => {
    const surface = surfaceOfBlocks(40, firstTop);
    expect(drawFormulasNearView(surface)).toBe(true);
    expect(drawnBlocks(surface)).toEqual(drawn);
    // Drawn once: a second pass finds nothing left to draw there.
    expect(drawFormulasNearView(surface)).toBe(false);
  });

  it("draws nothing while the surface is hidden, and everything when printing asks", () => {
    const surface = surfaceOfBlocks(10, 0, false);
    expect(drawFormulasNearView(surface)).toBe(false);
    expect(drawnBlocks(surface)).toEqual([]);
    drawWaitingFormulas(surface);
    expect(drawnBlocks(surface)).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
  });
});
