// Parsing a long note ahead of the view in short slices.
//
// CodeMirror parses the text past the view (up to 100,000 characters beyond it) in the background,
// so that scrolling finds it highlighted. Where the engine has no idle callback, as in this shell's
// engine, that background parse runs in slices of up to 100 ms, and a key typed during one waits
// for it: on a long note, the first seconds after it opens and every pause in typing. The slices
// here are a few milliseconds long, so a key waits at most that; once they are done the
// background parse finds nothing left to do but take the tree.
import { ensureSyntaxTree, language } from "@codemirror/language";
import { EditorView, ViewPlugin, type ViewUpdate } from "@codemirror/view";

/** How far past the view the text is parsed: as far as CodeMirror's own background parse goes. */
export const PARSE_AHEAD_CHARS = 100_000;
/** The longest a slice of parsing holds the page. */
export const PARSE_SLICE_MS = 4;

class ParseAhead {
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly view: EditorView) {
    this.schedule();
  }

  update(update: ViewUpdate): void {
    if (update.docChanged || update.viewportChanged) this.schedule();
  }

  destroy(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  // An editor without a language has nothing to parse.
  private schedule(): void {
    if (this.view.state.facet(language) !== null) this.timer ??= setTimeout(() => this.slice(), 0);
  }

  // Advances the parse the editor's state holds; the state takes the finished tree on its next
  // update, as it does from its own background parse.
  private slice(): void {
    this.timer = null;
    const upto = this.view.viewport.to + PARSE_AHEAD_CHARS;
    if (ensureSyntaxTree(this.view.state, upto, PARSE_SLICE_MS) === null) this.schedule();
  }
}

export const parseAhead = ViewPlugin.fromClass(ParseAhead);
