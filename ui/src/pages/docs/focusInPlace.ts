// A click that gives the WYSIWYG editor the focus leaves the view where it is. Given the focus, an
// editable element whose selection lies outside it gets a caret at its start from the engine, which
// then scrolls to that caret whatever the focus call asks: the view jumped to the note's top before
// the editor moved the caret to the click. The caret is put at the pointer first, where the view
// already shows it, and the engine keeps a selection it finds inside the element.
import { Extension } from "@tiptap/core";
import { Plugin } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";

/** Puts the page's caret under the pointer of `event`, a primary press on `view` while it has no focus. */
export function placeCaretAtPointer(view: EditorView, event: MouseEvent): void {
  if (event.button !== 0 || view.hasFocus()) return;
  const found = view.posAtCoords({ left: event.clientX, top: event.clientY });
  if (!found) return;
  const { node, offset } = view.domAtPos(found.pos);
  view.dom.ownerDocument.getSelection()?.collapse(node, offset);
}

export const FocusInPlace = Extension.create({
  name: "focusInPlace",
  addProseMirrorPlugins() {
    return [
      new Plugin({
        props: {
          handleDOMEvents: {
            // Before the editor's own handling, which focuses it; the press goes on as usual.
            mousedown: (view, event) => {
              placeCaretAtPointer(view, event);
              return false;
            },
          },
        },
      }),
    ];
  },
});
