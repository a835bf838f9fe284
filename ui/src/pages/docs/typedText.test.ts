import { Editor } from "@tiptap/core";
import { afterEach, describe, expect, it } from "vitest";
import { markdownOf } from "./wysiwygMarkdown";
import { wysiwygExtensions } from "./wysiwygExtensions";

// Building editors takes seconds when every core is busy.
const EDITOR_TEST_TIMEOUT_MS = 60000;

let editor: Editor | null = null;
afterEach(() => {
  editor?.destroy();
  editor = null;
});

/** An editor over `markdown` with the selection from `from` to `to` (document positions). */
function editorWith(markdown: string, from: number, to = from): Editor {
  editor = new Editor({ element: document.createElement("div"), extensions: wysiwygExtensions(), content: markdown });
  editor.commands.setTextSelection({ from, to });
  return editor;
}

interface Typing {
  inputType?: string;
  data: string;
  isComposing?: boolean;
  /** The document range the engine says the input replaces; the selection when not given, none when null. */
  target?: { from: number; to: number } | null;
}

/** Fires a `beforeinput` event at the editor as the engine would, and answers whether its default was prevented. */
function type(target: Editor, { inputType = "insertText", data, isComposing = false, target: range }: Typing): boolean {
  const { view } = target;
  const event = new InputEvent("beforeinput", { inputType, data, isComposing, bubbles: true, cancelable: true });
  const { from, to } = range === undefined ? view.state.selection : (range ?? { from: 0, to: 0 });
  const start = view.domAtPos(from);
  const end = view.domAtPos(to);
  const ranges = range === null ? [] : [new StaticRange({ startContainer: start.node, startOffset: start.offset, endContainer: end.node, endOffset: end.offset })];
  Object.defineProperty(event, "getTargetRanges", { value: () => ranges });
  view.dom.dispatchEvent(event);
  return event.defaultPrevented;
}

describe("typing in the WYSIWYG editor", { timeout: EDITOR_TEST_TIMEOUT_MS }, () => {
  it.each([
    ["at the cursor", "alpha", 6, 6, "x", "alphax"],
    ["over a selection inside a paragraph", "alpha", 2, 5, "x", "axa"],
    ["inside bold text, which it stays in", "a **bold** b", 5, 5, "x", "a **boxld** b"],
    ["several characters at once", "alpha", 1, 1, "ab", "abalpha"],
  ])("goes into the document %s", (_case, markdown, from, to, data, expected) => {
    const target = editorWith(markdown, from, to);
    expect(type(target, { data })).toBe(true);
    expect(markdownOf(target)).toBe(expected);
    expect(target.state.selection.from).toBe(from + data.length);
  });

  it("runs the input rules: '#' and a space make a heading", () => {
    const target = editorWith("#", 2);
    expect(type(target, { data: " " })).toBe(true);
    expect(target.state.doc.firstChild?.type.name).toBe("heading");
  });

  it("takes the marks set for the next character (bold switched on at the cursor)", () => {
    const target = editorWith("alpha", 6);
    target.commands.toggleBold();
    type(target, { data: "x" });
    expect(markdownOf(target)).toBe("alpha**x**");
  });

  it.each<[string, Typing]>([
    ["while an input method composes", { data: "x", isComposing: true }],
    ["for a line break", { inputType: "insertParagraph", data: "" }],
    ["for text with a line break", { data: "x\ny" }],
    ["for a deletion", { inputType: "deleteContentBackward", data: "" }],
    ["when the engine names another range than the selection", { data: "x", target: { from: 1, to: 1 } }],
    ["when the engine names no range", { data: "x", target: null }],
  ])("leaves the input to the engine %s", (_case, typing) => {
    const target = editorWith("alpha", 6);
    expect(type(target, typing)).toBe(false);
    expect(markdownOf(target)).toBe("alpha");
  });

  it("leaves the input to the engine over a selection across blocks", () => {
    const target = editorWith("alpha\n\nbeta", 3, 10);
    expect(type(target, { data: "x" })).toBe(false);
    expect(markdownOf(target)).toBe("alpha\n\nbeta");
  });
});
