// The WYSIWYG editor: Tiptap over the note's body, with Markdown as the stored form. Every change
// made in it marks the note edited at once; the whole text (front matter first, kept byte for
// byte) follows once typing pauses, and before the editor goes. It never rewrites a note the user
// has not changed in it: then getMarkdown answers nothing. A long note shows its first screen
// first and reads the rest in slices while the user may already read and type.
import { Editor } from "@tiptap/core";
import { TextSelection } from "@tiptap/pm/state";
import { useEffect, useRef, useState } from "react";
import { activateLink, openWikiTarget } from "../../links/documentLinks";
import { registerDocumentHandle, type DocumentHandle } from "../../documents/documentHandles";
import { splitFrontMatter } from "../../markdown/frontMatter";
import type { NoteImageBase } from "../../markdown/noteImages";
import { locateHeading } from "../../markdown/outline";
import { safeDecode } from "../../links/linkTargets";
import { findInPieces, type TextPiece, type TextRange } from "./findMatches";
import { createTextReporter, type TextReporter } from "./textReporter";
import { applyWysiwygFormat } from "./wysiwygFormat";
import { drawWaitingFormulas } from "./wysiwygPreviews";
import { blockMarkdown } from "./wysiwygMarkdown";
import { BodyLoader, drawAllBlocks, FIRST_SLICE_CHARS, readRestInSlices, scrollNodeToTop, writeKeptSource } from "./wysiwygSource";
import { clearCurrentMatch, markCurrentMatch } from "./currentMatch";
import { wysiwygExtensions } from "./wysiwygExtensions";

interface WysiwygEditorProps {
  content: string;
  /** The whole text after changes, once typing pauses. */
  onChange(text: string): void;
  /** Every change, at once. */
  onEdit?(): void;
  onReady?(handle: DocumentHandle): void;
  editable?: boolean;
  /** Where the note's images are looked up. */
  imageBase?: NoteImageBase;
  /** Whether part of the note is still being read in (true), or all of it is there (false). */
  onBusy?(busy: boolean): void;
}

function textPieces(editor: Editor): TextPiece[] {
  const pieces: TextPiece[] = [];
  editor.state.doc.descendants((node, position) => {
    if (node.isText) pieces.push({ text: node.text!, position });
  });
  return pieces;
}

/**
 * Scrolls the heading that `fragment` names in `body` (the note's text without front matter, which
 * the editor shows) to the top: the editor's headings are the text's, in the same order.
 */
function scrollHeadingIntoView(editor: Editor, body: string, fragment: string): void {
  const place = locateHeading(body, safeDecode(fragment));
  if (!place) return;
  let index = 0;
  let found: number | null = null;
  editor.state.doc.descendants((node, at) => {
    if (found !== null) return false;
    if (node.type.name === "heading" && index++ === place.index) found = at;
    return node.isBlock && !node.isTextblock;
  });
  if (found !== null) scrollNodeToTop(editor, found);
}

/**
 * Keeps the editor and the page's text in step. `frontMatterOf` answers the front matter of the
 * page's current text, which the editor never shows.
 *
 * The editor's document is compared with the one it read from the text it loaded: while they are
 * equal the editor has no change of its own (nothing typed, or everything undone), and its text is
 * the loaded text byte for byte. Otherwise its text is the loaded text with the user's changes
 * carried over, block by block (see wysiwygSource/keptSource): unchanged parts of a document are the same
 * nodes in every later version, so both cost what the changed blocks cost, and the text is
 * written only when it is wanted, never per keystroke.
 *
 * A long note is read in slices after its first screen (see wysiwygSource/loadedSource). Meanwhile its text is
 * the part read, as above, followed by the rest as it stands in the note; what must see the whole
 * note (find, a heading's place, printing) reads the rest at once.
 */
class WysiwygSession {
  // Set by load, from the constructor on.
  private loadedText!: string;
  private loader!: BodyLoader;
  private lastReported!: string;
  /** Stops reading the rest of the note, while it is being read. */
  private stopReading: (() => void) | null = null;
  private matches: TextRange[] = [];
  private readonly reporter: TextReporter;

  constructor(
    readonly editor: Editor,
    content: string,
    private readonly frontMatterOf: () => string,
    report: (text: string) => void,
    edited: () => void,
    private readonly busy: (busy: boolean) => void,
  ) {
    this.load(content);
    // Every change is reported, even back to the text last reported: the page counted the note
    // edited meanwhile and learns from the text that it is not.
    this.reporter = createTextReporter(
      () => this.currentText(),
      (text) => {
        this.lastReported = text;
        report(text);
      },
      edited,
    );
  }

  /** Loads `content` (front matter left out) as the editor's document, with no change of its own. */
  private load(content: string): void {
    this.stop();
    this.loader = new BodyLoader(this.editor, splitFrontMatter(content).body);
    this.loader.appendNext(FIRST_SLICE_CHARS);
    this.loadedText = content;
    this.lastReported = content;
    if (this.loader.done) {
      this.busy(false);
      return;
    }
    this.busy(true);
    this.stopReading = readRestInSlices(this.loader, () => {
      this.stopReading = null;
      this.busy(false);
    });
  }

  /** Stops reading the rest of the note; before the editor goes or loads another text. */
  stop(): void {
    this.stopReading?.();
    this.stopReading = null;
  }

  /** Reads the rest of the note at once. */
  private readWhole(): void {
    if (!this.stopReading) return;
    this.stop();
    this.loader.finish();
    this.busy(false);
  }

  /** The editor's own text, or nothing while it equals what was loaded. */
  ownText(): string | undefined {
    const { doc } = this.editor.state;
    if (doc.eq(this.loader.loadedDoc())) return undefined;
    const written = writeKeptSource(this.loader.kept(), doc, (block) => blockMarkdown(this.editor, block));
    return this.frontMatterOf() + written + this.loader.rest();
  }

  /** The text the editor shows: its own, else the loaded text byte for byte. */
  private currentText(): string {
    return this.ownText() ?? this.loadedText;
  }

  onEditorChange(): void {
    this.reporter.changed();
  }

  /** Reports a pending change now; before the editor goes. */
  flush(): void {
    this.reporter.flush();
  }

  /**
   * A new text from the page: loaded unless it is the editor's own (the one it reported, or,
   * with a report pending, the one it shows: a save of the typed text).
   */
  receive(content: string): void {
    if (content === this.lastReported) return;
    if (content === this.currentText()) {
      this.lastReported = content;
      return;
    }
    this.reporter.cancel();
    this.load(content);
  }

  handle(): DocumentHandle {
    const { editor } = this;
    return {
      getMarkdown: () => this.ownText(),
      undo: () => void editor.commands.undo(),
      redo: () => void editor.commands.redo(),
      format: (action) => applyWysiwygFormat(editor, action),
      getPrintRoot: () => {
        this.readWhole();
        drawAllBlocks(editor);
        drawWaitingFormulas(editor.view.dom);
        return editor.view.dom as HTMLElement;
      },
      scrollToHeading: (fragment) => {
        this.readWhole();
        scrollHeadingIntoView(editor, splitFrontMatter(this.currentText()).body, fragment);
      },
      findCount: (query) => {
        this.readWhole();
        this.matches = findInPieces(textPieces(editor), query);
        clearCurrentMatch(editor.view);
        return this.matches.length;
      },
      gotoMatch: (index) => {
        const match = this.matches[index];
        if (!match) return false;
        const { view } = editor;
        // Focused first: the editor scrolls to a selection only while the page's selection is in it.
        view.focus();
        const selected = view.state.tr.setSelection(TextSelection.create(view.state.doc, match.from, match.to)).scrollIntoView();
        view.dispatch(markCurrentMatch(selected, match));
        return true;
      },
      endFind: () => {
        this.matches = [];
        clearCurrentMatch(editor.view);
      },
      focus: () => void editor.commands.focus(),
    };
  }
}

/** An empty editor: the session loads the note's body into it. */
function createEditor(element: HTMLElement, editable: boolean, imageBase: NoteImageBase | undefined): Editor {
  return new Editor({
    element,
    extensions: wysiwygExtensions(imageBase),
    content: "",
    editable,
    editorProps: {
      attributes: { class: "markdown-body prose prose-slate wysiwyg-surface", spellcheck: "false" },
      handleDOMEvents: {
        // Links open through the app; with Alt held the click only places the cursor.
        click: (_view, event) => {
          if (event.altKey || !(event.target instanceof Element)) return false;
          const wikiTarget = event.target.closest("[data-wikilink]")?.getAttribute("data-wikilink");
          const href = event.target.closest("a")?.getAttribute("href");
          if (!wikiTarget && !href) return false;
          event.preventDefault();
          if (wikiTarget) void openWikiTarget(wikiTarget);
          else if (href) void activateLink(href);
          return true;
        },
      },
    },
  });
}

/** Mounts two animation frames after it is asked for, so the page paints before the editor is built. */
function useDeferredMount(): boolean {
  const [mounted, setMounted] = useState(false);
  useEffect(() => {
    let second = 0;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(() => setMounted(true));
    });
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
    };
  }, []);
  return mounted;
}

function EditorSurface({ content, onChange, onEdit, onReady, onBusy, editable = true, imageBase }: WysiwygEditorProps) {
  const hostRef = useRef<HTMLDivElement>(null);
  const sessionRef = useRef<WysiwygSession | null>(null);
  const contentRef = useRef(content);
  contentRef.current = content;
  // The editor is made for one note: the place its images are looked up at is taken once.
  const imageBaseRef = useRef(imageBase);
  const callbacks = useRef({ onChange, onEdit, onReady, onBusy });
  callbacks.current = { onChange, onEdit, onReady, onBusy };

  useEffect(() => {
    const editor = createEditor(hostRef.current!, editable, imageBaseRef.current);
    const session = new WysiwygSession(
      editor,
      contentRef.current,
      () => splitFrontMatter(contentRef.current).raw,
      (text) => callbacks.current.onChange(text),
      () => callbacks.current.onEdit?.(),
      (busy) => callbacks.current.onBusy?.(busy),
    );
    editor.on("update", () => session.onEditorChange());
    sessionRef.current = session;
    const handle = session.handle();
    const unregister = registerDocumentHandle("edit", handle);
    callbacks.current.onReady?.(handle);
    return () => {
      session.flush();
      session.stop();
      unregister();
      sessionRef.current = null;
      editor.destroy();
    };
    // The editor is made once per mount; later texts arrive through the effect below.
  }, []);

  useEffect(() => {
    sessionRef.current?.receive(content);
  }, [content]);

  useEffect(() => {
    // Not an edit: without `false` the editor would announce an update and the note count as edited.
    sessionRef.current?.editor.setEditable(editable, false);
  }, [editable]);

  return <div ref={hostRef} className="wysiwyg-host h-full" />;
}

export function WysiwygEditor(props: WysiwygEditorProps) {
  const mounted = useDeferredMount();
  return mounted ? <EditorSurface {...props} /> : <div className="wysiwyg-host h-full" aria-hidden="true" />;
}
