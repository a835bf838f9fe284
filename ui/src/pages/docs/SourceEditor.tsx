// The source editor: CodeMirror over the note's Markdown text. Every change marks the note
// edited at once and the whole text follows once typing pauses (and before the editor goes); it
// reports its scroll position as a ratio, and registers itself as the edit handle.
import { redo, undo } from "@codemirror/commands";
import { EditorSelection, EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { useEffect, useRef, type MutableRefObject } from "react";
import { registerDocumentHandle, type DocumentHandle } from "../../documents/documentHandles";
import { splitFrontMatter } from "../../markdown/frontMatter";
import { locateHeading } from "../../markdown/outline";
import { safeDecode } from "../../links/linkTargets";
import { findOccurrences, type TextRange } from "./findMatches";
import { isFormatActionName, sourceEditFor, type TextEdit } from "./formatActions";
import { keepMixedLineBreaks, type LineBreakKeeper } from "./mixedLineBreaks";
import { fontSizeCompartment, fontSizeExtension, readOnlyCompartment, readOnlyExtension, sourceEditorExtensions } from "./sourceEditorSetup";
import { createTextReporter } from "./textReporter";

export interface SourceEditorHandle extends DocumentHandle {
  getScrollRatio(): number;
  setScrollRatio(ratio: number): void;
}

interface SourceEditorProps {
  value: string;
  /** The whole text after changes, once typing pauses. */
  onChange(text: string): void;
  /** Every change, at once. */
  onEdit?(): void;
  fontSize?: number;
  /** Receives the scrolling element (the split view scrolls the two sides together). */
  scrollRef?: MutableRefObject<HTMLElement | null>;
  onScrollRatio?(ratio: number): void;
  onReady?(handle: SourceEditorHandle): void;
  /** The note may not be saved: the editor takes no typing (set when it is made). */
  readOnly?: boolean;
}

/**
 * The line break a text uses: "\r\n" when all its breaks are, so a note written on Windows keeps
 * them; otherwise the editor's default, which reads any break and writes "\n" (a text that mixes
 * breaks is given them back as it is handed over: see mixedLineBreaks).
 */
export function lineBreakOf(text: string): string | undefined {
  const crlf = text.split("\r\n").length - 1;
  return crlf > 0 && crlf === text.split("\n").length - 1 ? "\r\n" : undefined;
}

export function scrollRatioOf(element: HTMLElement): number {
  const scrollable = element.scrollHeight - element.clientHeight;
  return scrollable > 0 ? element.scrollTop / scrollable : 0;
}

export function setScrollRatioOf(element: HTMLElement, ratio: number): void {
  element.scrollTop = ratio * Math.max(0, element.scrollHeight - element.clientHeight);
}

/** Applies a text edit as one undoable step and focuses the editor. */
function dispatchEdit(view: EditorView, edit: TextEdit): void {
  view.dispatch({ changes: edit.changes, selection: EditorSelection.single(edit.selection.anchor, edit.selection.head), scrollIntoView: true });
  view.focus();
}

function createHandle(view: EditorView, markdown: () => string): SourceEditorHandle {
  let matches: TextRange[] = [];
  const selection = () => view.state.selection.main;
  // The editor's text, in which positions count (its breaks are one character each).
  const text = () => view.state.sliceDoc();
  return {
    getMarkdown: markdown,
    undo: () => void undo(view),
    redo: () => void redo(view),
    focus: () => view.focus(),
    format: (action) => {
      if (isFormatActionName(action)) dispatchEdit(view, sourceEditFor(action, text(), selection()));
    },
    scrollToHeading: (fragment) => {
      const { raw, body } = splitFrontMatter(text());
      const place = locateHeading(body, safeDecode(fragment));
      if (!place) return;
      // The front matter's lines come before the body's, which the heading's line counts from.
      const frontMatterLines = raw.split("\n").length - 1;
      const line = view.state.doc.line(Math.min(view.state.doc.lines, frontMatterLines + place.line + 1));
      view.dispatch({ selection: EditorSelection.cursor(line.from), effects: EditorView.scrollIntoView(line.from, { y: "start" }) });
      view.focus();
    },
    findCount: (query) => {
      matches = findOccurrences(text(), query);
      return matches.length;
    },
    gotoMatch: (index) => {
      const match = matches[index];
      if (!match) return false;
      view.dispatch({ selection: EditorSelection.single(match.from, match.to), effects: EditorView.scrollIntoView(match.from, { y: "center" }) });
      view.focus();
      return true;
    },
    endFind: () => {
      matches = [];
    },
    getScrollRatio: () => scrollRatioOf(view.scrollDOM),
    setScrollRatio: (ratio) => setScrollRatioOf(view.scrollDOM, ratio),
  };
}

export function SourceEditor({ value, onChange, onEdit, fontSize = 15, scrollRef, onScrollRatio, onReady, readOnly = false }: SourceEditorProps) {
  const hostRef = useRef<HTMLDivElement>(null);
  const viewRef = useRef<EditorView | null>(null);
  // The text last reported through onChange: when it comes back as `value`, nothing is replaced.
  const reportedRef = useRef(value);
  // The breaks of a text that mixes them, given back to the text the editor hands over.
  const keeperRef = useRef<LineBreakKeeper | null>(null);
  const separatorRef = useRef<string | undefined>(undefined);
  // The callbacks change identity on every render; the editor reads the latest through refs.
  const callbacks = useRef({ onChange, onEdit, onScrollRatio, onReady });
  callbacks.current = { onChange, onEdit, onScrollRatio, onReady };

  useEffect(() => {
    const lineBreak = lineBreakOf(value);
    separatorRef.current = lineBreak;
    keeperRef.current = lineBreak ? null : keepMixedLineBreaks(value);
    // The text with the note's own line breaks (the document itself keeps lines, not breaks).
    const markdown = () => {
      const text = view.state.sliceDoc();
      return keeperRef.current ? keeperRef.current.restore(text) : text;
    };
    const reporter = createTextReporter(
      markdown,
      (text) => {
        reportedRef.current = text;
        callbacks.current.onChange(text);
      },
      () => callbacks.current.onEdit?.(),
    );
    const view = new EditorView({
      parent: hostRef.current!,
      state: EditorState.create({
        doc: value,
        extensions: [
          sourceEditorExtensions(fontSize),
          lineBreak ? EditorState.lineSeparator.of(lineBreak) : [],
          readOnlyCompartment.of(readOnlyExtension(readOnly)),
          EditorView.updateListener.of((update) => {
            if (update.docChanged) reporter.changed();
          }),
        ],
      }),
    });
    const onScroll = () => callbacks.current.onScrollRatio?.(scrollRatioOf(view.scrollDOM));
    view.scrollDOM.addEventListener("scroll", onScroll, { passive: true });
    viewRef.current = view;
    if (scrollRef) scrollRef.current = view.scrollDOM;
    const handle = createHandle(view, markdown);
    const unregister = registerDocumentHandle("edit", handle);
    callbacks.current.onReady?.(handle);
    return () => {
      reporter.flush();
      unregister();
      view.scrollDOM.removeEventListener("scroll", onScroll);
      if (scrollRef) scrollRef.current = null;
      viewRef.current = null;
      view.destroy();
    };
    // The editor is made once per mount; later values arrive through the effects below.
  }, []);

  useEffect(() => {
    const view = viewRef.current;
    if (!view || value === reportedRef.current) return;
    reportedRef.current = value;
    const keeper = keeperRef.current;
    if ((keeper ? keeper.restore(view.state.sliceDoc()) : view.state.sliceDoc()) === value) return;
    if (!separatorRef.current) keeperRef.current = keepMixedLineBreaks(value);
    const anchor = Math.min(view.state.selection.main.anchor, value.length);
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: value }, selection: EditorSelection.cursor(anchor) });
  }, [value]);

  useEffect(() => {
    viewRef.current?.dispatch({ effects: fontSizeCompartment.reconfigure(fontSizeExtension(fontSize)) });
  }, [fontSize]);

  // The editor was made with the mode it had when mounted: only a later change is dispatched, so
  // that opening a note costs no second configuration of its editor.
  const appliedReadOnly = useRef(readOnly);
  useEffect(() => {
    if (readOnly === appliedReadOnly.current) return;
    appliedReadOnly.current = readOnly;
    viewRef.current?.dispatch({ effects: readOnlyCompartment.reconfigure(readOnlyExtension(readOnly)) });
  }, [readOnly]);

  return <div ref={hostRef} className="source-editor h-full min-h-0" />;
}
