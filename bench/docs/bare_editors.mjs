// The two editors with nothing of the documents page around them, over a note's text, in a box
// laid over the page: CodeMirror with soft wrapping only, CodeMirror with the source editor's
// set-up (also without each of its features in turn), and ProseMirror over the document the
// WYSIWYG editor reads from the text, with none of its plugins or node views. A keystroke in them is what the libraries as they come (or as the
// page sets CodeMirror up) take for one on that text. Bundled and loaded into the page by the
// benchmark.
import { Editor } from "@tiptap/core";
import { EditorState as ProseState } from "@tiptap/pm/state";
import { EditorView as ProseView } from "@tiptap/pm/view";
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { sourceEditorExtensions, sourceEditorFeatures } from "../../ui/src/pages/docs/sourceEditorSetup";
import { wysiwygExtensions } from "../../ui/src/pages/docs/wysiwygExtensions";

let unmountCurrent = null;

const SURFACE_CLASS = "markdown-body prose prose-slate wysiwyg-surface";

// The size the page's theme gives the editor, kept when a variant goes without that theme.
const FILL = EditorView.theme({ "&": { height: "100%" } });

function sourceEditor(parent, text, extensions) {
  const view = new EditorView({ parent, state: EditorState.create({ doc: text, extensions }) });
  return () => view.destroy();
}

const EDITORS = {
  source: (parent, text) => sourceEditor(parent, text, [EditorView.lineWrapping, FILL]),
  // CodeMirror with the page's own set-up (language, highlighting, line numbers...) and nothing of the page.
  "source set-up": (parent, text) => sourceEditor(parent, text, sourceEditorExtensions(15)),
  wysiwyg: wysiwygEditor,
};

/** The names of the source editor's features, each of which a "source set-up without <name>" variant leaves out. */
export const sourceFeatureNames = Object.keys(sourceEditorFeatures(15));

for (const name of sourceFeatureNames) {
  EDITORS[`source set-up without ${name}`] = (parent, text) => {
    const { [name]: _left, ...kept } = sourceEditorFeatures(15);
    return sourceEditor(parent, text, name === "theme" ? [...Object.values(kept), FILL] : Object.values(kept));
  };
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
 * Shows `text` in a bare editor of the given kind (a key of EDITORS) and answers the CSS
 * selector of its editable element; `unmount` takes it away again.
 */
export function mount(kind, text) {
  unmount();
  const host = document.createElement("div");
  host.id = "bare-editor";
  // Placed and contained as the page's own view is.
  host.style.cssText = "position:fixed;inset:0;z-index:1000;background:white;contain:strict";
  document.body.append(host);
  unmountCurrent = EDITORS[kind](host, text);
  return kind === "wysiwyg" ? "#bare-editor .wysiwyg-surface" : "#bare-editor .cm-content";
}

export function unmount() {
  unmountCurrent?.();
  unmountCurrent = null;
  document.getElementById("bare-editor")?.remove();
}
