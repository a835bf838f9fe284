// The two editors with nothing of the documents page around them, over a note's text, in a box
// laid over the page: CodeMirror with soft wrapping only, and ProseMirror over the document the
// WYSIWYG editor reads from the text, with none of its plugins or node views. A keystroke in them
// is what the libraries as they come take for one on that text. Bundled and loaded into the page
// by the benchmark.
import { Editor } from "@tiptap/core";
import { EditorState as ProseState } from "@tiptap/pm/state";
import { EditorView as ProseView } from "@tiptap/pm/view";
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { wysiwygExtensions } from "../../ui/src/pages/docs/wysiwygExtensions";

let unmountCurrent = null;

const SURFACE_CLASS = "markdown-body prose prose-slate wysiwyg-surface";

function sourceEditor(parent, text) {
  const view = new EditorView({
    parent,
    state: EditorState.create({ doc: text, extensions: [EditorView.lineWrapping, EditorView.theme({ "&": { height: "100%" } })] }),
  });
  return () => view.destroy();
}

function wysiwygEditor(parent, text) {
  const reader = new Editor({ element: document.createElement("div"), extensions: wysiwygExtensions(), content: text });
  const { doc } = reader.state;
  reader.destroy();
  parent.style.overflow = "auto";
  const view = new ProseView(parent, { state: ProseState.create({ doc }), attributes: { class: SURFACE_CLASS, spellcheck: "false" } });
  return () => view.destroy();
}

/**
 * Shows `text` in a bare editor of the given kind ("source" or "wysiwyg") and answers the CSS
 * selector of its editable element; `unmount` takes it away again.
 */
export function mount(kind, text) {
  unmount();
  const host = document.createElement("div");
  host.id = "bare-editor";
  // Placed and contained as the page's own view is.
  host.style.cssText = "position:fixed;inset:0;z-index:1000;background:white;contain:strict";
  document.body.append(host);
  unmountCurrent = kind === "source" ? sourceEditor(host, text) : wysiwygEditor(host, text);
  return kind === "source" ? "#bare-editor .cm-content" : "#bare-editor .wysiwyg-surface";
}

export function unmount() {
  unmountCurrent?.();
  unmountCurrent = null;
  document.getElementById("bare-editor")?.remove();
}
