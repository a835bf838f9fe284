import { Editor } from "@tiptap/core";
import type { Node as ProseNode } from "@tiptap/pm/model";
import { EditorState, type Transaction } from "@tiptap/pm/state";
import { common, createLowlight } from "lowlight";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { codeHighlightKey, codeHighlightPlugin } from "./codeHighlight";
import { wysiwygExtensions } from "./wysiwygExtensions";

// Building editors takes seconds when every core is busy.
const EDITOR_TEST_TIMEOUT_MS = 60000;

const NOTE = "# T\n\nSome text.\n\n```js\nconst a = 1;\n```\n\n- item\n\n  ```python\n  def f(): return 'x'\n  ```\n\n```\nif words\n```\n\nEnd.";

let editor: Editor;
beforeAll(() => {
  editor = new Editor({ element: document.createElement("div"), extensions: wysiwygExtensions(), content: NOTE });
}, EDITOR_TEST_TIMEOUT_MS);
afterAll(() => editor.destroy());

function spiedLowlight() {
  const lowlight = createLowlight(common);
  return { lowlight, highlight: vi.spyOn(lowlight, "highlight"), guess: vi.spyOn(lowlight, "highlightAuto") };
}

function stateWith(lowlight: ReturnType<typeof createLowlight>, doc: ProseNode = editor.state.doc): EditorState {
  return EditorState.create({ doc, plugins: [codeHighlightPlugin("codeBlock", lowlight, "plaintext")] });
}

const described = (state: EditorState) =>
  codeHighlightKey
    .getState(state)!
    .find()
    .map((decoration) => `${state.doc.textBetween(decoration.from, decoration.to)}|${(decoration as unknown as { type: { attrs: { class: string } } }).type.attrs.class}`)
    .sort();

/** The position just inside the first text node holding `text`. */
function positionOf(doc: ProseNode, text: string): number {
  let found = -1;
  doc.descendants((node, position) => {
    if (found < 0 && node.isText && node.text!.includes(text)) found = position + node.text!.indexOf(text);
  });
  return found;
}

function codeBlockAt(doc: ProseNode, text: string): number {
  const inside = doc.resolve(positionOf(doc, text));
  return inside.before(inside.depth);
}

describe("code block colours", { timeout: EDITOR_TEST_TIMEOUT_MS }, () => {
  it("stay what a fresh highlight gives through edits", () => {
    const { lowlight } = spiedLowlight();
    let state = stateWith(lowlight);
    expect(described(state)).toContain("const|hljs-keyword");
    expect(described(state)).toContain("def|hljs-keyword");
    const edits: Array<(tr: Transaction) => Transaction> = [
      (tr) => tr.insertText("let b = 2; ", positionOf(tr.doc, "const")),
      (tr) => tr.insertText("more ", positionOf(tr.doc, "text.")),
      (tr) => tr.setNodeAttribute(codeBlockAt(tr.doc, "if words"), "language", "js"),
      (tr) => tr.setNodeMarkup(codeBlockAt(tr.doc, "def f"), undefined, { language: "js" }),
      (tr) => tr.delete(positionOf(tr.doc, "Some"), positionOf(tr.doc, "End")),
      (tr) => tr.insert(0, tr.doc.type.schema.nodes.codeBlock.create({ language: "js" }, tr.doc.type.schema.text("return null;"))),
    ];
    for (const edit of edits) {
      state = state.apply(edit(state.tr));
      expect(described(state)).toEqual(described(stateWith(createLowlight(common), state.doc)));
    }
    expect(described(state)).toContain("return|hljs-keyword");
  });

  it("highlight only the code block typed in, and nothing for typing elsewhere", () => {
    const { lowlight, highlight, guess } = spiedLowlight();
    let state = stateWith(lowlight);
    expect(highlight).toHaveBeenCalledTimes(3);
    highlight.mockClear();
    state = state.apply(state.tr.insertText("x", positionOf(state.doc, "text.")));
    state = state.apply(state.tr.insertText("x", positionOf(state.doc, "End")));
    expect(highlight).not.toHaveBeenCalled();
    state = state.apply(state.tr.insertText("x", positionOf(state.doc, "const")));
    expect(highlight).toHaveBeenCalledTimes(1);
    expect(highlight).toHaveBeenCalledWith("js", "xconst a = 1;");
    expect(guess).not.toHaveBeenCalled();
  });
});
