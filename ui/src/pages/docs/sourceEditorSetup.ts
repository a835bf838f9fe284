// The source editor's configuration: the Markdown language with its GitHub extensions, the key
// bindings, and a look taken from the theme's variables. The font size sits in a compartment so
// it changes without recreating the editor.
import { defaultKeymap, history, historyKeymap } from "@codemirror/commands";
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { HighlightStyle, indentUnit, syntaxHighlighting } from "@codemirror/language";
import { Compartment, EditorState, type Extension } from "@codemirror/state";
import {
  drawSelection,
  EditorView,
  highlightActiveLine,
  highlightActiveLineGutter,
  keymap,
} from "@codemirror/view";
import { tags } from "@lezer/highlight";
import { lineNumberLayer } from "./lineNumberLayer";
import { parseAhead } from "./parseAhead";

const highlightStyle = HighlightStyle.define([
  { tag: tags.heading1, color: "var(--cm-heading)", fontSize: "1.5em", fontWeight: "bold" },
  { tag: tags.heading2, color: "var(--cm-heading)", fontSize: "1.3em", fontWeight: "bold" },
  { tag: tags.heading3, color: "var(--cm-heading)", fontSize: "1.15em", fontWeight: "bold" },
  { tag: [tags.heading4, tags.heading5, tags.heading6], color: "var(--cm-heading)", fontWeight: "bold" },
  { tag: tags.strong, color: "var(--cm-heading)", fontWeight: "bold" },
  { tag: tags.emphasis, fontStyle: "italic" },
  { tag: tags.strikethrough, textDecoration: "line-through" },
  { tag: tags.monospace, color: "var(--cm-mono)" },
  { tag: tags.quote, color: "var(--cm-quote)" },
  { tag: tags.list, color: "var(--cm-list)" },
  { tag: tags.keyword, color: "var(--cm-keyword)" },
  { tag: tags.string, color: "var(--cm-string)" },
  { tag: tags.comment, color: "var(--cm-comment)" },
  { tag: [tags.contentSeparator, tags.processingInstruction], color: "var(--cm-separator)" },
  { tag: [tags.link, tags.url], color: "var(--color-accent-strong)" },
]);

function sourceTheme(fontSize: number): Extension {
  return EditorView.theme({
    "&": { fontSize: `${fontSize}px`, height: "100%", backgroundColor: "transparent" },
    ".cm-scroller": { fontFamily: "var(--font-mono)", lineHeight: "1.7" },
    ".cm-content": {
      maxWidth: "860px",
      margin: "0 auto",
      paddingTop: "18px",
      paddingBottom: "40vh",
    },
  });
}

export const fontSizeCompartment = new Compartment();

export function fontSizeExtension(fontSize: number): Extension {
  return sourceTheme(fontSize);
}

export const readOnlyCompartment = new Compartment();

/** A note the user may not write takes no typing; its file's mode may change while it is open. */
export function readOnlyExtension(readOnly: boolean): Extension {
  return readOnly ? [EditorState.readOnly.of(true), EditorView.editable.of(false)] : [];
}

/**
 * The set-up's features by name, in the order they are installed: everything but the listeners
 * the component adds. Named so that the cost of each can be weighed on its own.
 */
export function sourceEditorFeatures(fontSize: number): Record<string, Extension> {
  return {
    lineNumbers: lineNumberLayer(),
    activeLine: highlightActiveLine(),
    activeLineNumber: highlightActiveLineGutter(),
    drawnSelection: drawSelection(),
    history: history(),
    indentUnit: indentUnit.of("  "),
    wrapping: EditorView.lineWrapping,
    // GitHub's dialect (tables, task lists, strike-through, autolinks); its keymap continues lists
    // on Enter and pasting a URL over a selection makes a link. Fenced code stays plain: no
    // languages are given for it.
    markdown: markdown({ base: markdownLanguage, completeHTMLTags: false }),
    parseAhead,
    keys: keymap.of([...defaultKeymap, ...historyKeymap]),
    highlighting: syntaxHighlighting(highlightStyle),
    theme: fontSizeCompartment.of(fontSizeExtension(fontSize)),
  };
}

/** Everything but the listeners the component adds. */
export function sourceEditorExtensions(fontSize: number): Extension[] {
  return Object.values(sourceEditorFeatures(fontSize));
}
