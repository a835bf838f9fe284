// Plain typing in the WYSIWYG editor goes straight into the document. Left to the engine, every
// typed character runs the engine's own editing command, whose cost grows with the whole editable
// surface: in a long note it takes more than the rest of the keystroke, and the editor then has to
// read the change back from the page. Taken here, the character becomes a transaction at once,
// through the same input rules and with the same marks the editor gives text it reads back, and
// the editor draws it. Everything else (input methods while composing, line breaks, deletions,
// pastes, and any input whose target is not the editor's own selection) keeps the engine's path.
import { Extension } from "@tiptap/core";
import { Plugin, TextSelection } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";

interface Range {
  from: number;
  to: number;
}

/** The document range the input replaces, when the engine names one inside the editor. */
function targetOf(view: EditorView, event: InputEvent): Range | null {
  const [target] = event.getTargetRanges?.() ?? [];
  if (!target || !view.dom.contains(target.startContainer) || !view.dom.contains(target.endContainer)) return null;
  return {
    from: view.posAtDOM(target.startContainer, target.startOffset),
    to: view.posAtDOM(target.endContainer, target.endOffset),
  };
}

/**
 * Inserts the text a `beforeinput` event would type, when it is plain typing over the editor's
 * own text selection inside one text block, and answers whether it did (the event's default is
 * then prevented).
 */
export function insertTypedText(view: EditorView, event: InputEvent): boolean {
  const text = event.data;
  if (event.inputType !== "insertText" || event.isComposing || view.composing || !text || /[\r\n]/.test(text)) return false;
  const { selection } = view.state;
  if (!(selection instanceof TextSelection) || !selection.$from.sameParent(selection.$to)) return false;
  const target = targetOf(view, event);
  if (!target || target.from !== selection.from || target.to !== selection.to) return false;
  event.preventDefault();
  const insert = () => view.state.tr.insertText(text).scrollIntoView();
  if (!view.someProp("handleTextInput", (handle) => handle(view, selection.from, selection.to, text, insert))) view.dispatch(insert());
  return true;
}

export const TypedText = Extension.create({
  name: "typedText",
  addProseMirrorPlugins() {
    return [new Plugin({ props: { handleDOMEvents: { beforeinput: (view, event) => insertTypedText(view, event) } } })];
  },
});
