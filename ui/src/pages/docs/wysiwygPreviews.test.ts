import { Editor } from "@tiptap/core";
import type { EditorState } from "@tiptap/pm/state";
import type { Decoration, DecorationSet } from "@tiptap/pm/view";
import { afterEach, describe, expect, it } from "vitest";
import { wysiwygExtensions } from "./wysiwygExtensions";
import { buildDecorations, previewsKey } from "./wysiwygPreviews";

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

describe("WYSIWYG previews", () => {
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
