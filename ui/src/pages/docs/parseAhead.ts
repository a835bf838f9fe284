// Parsing a long note ahead of the view in short slices, and only so far.
//
// CodeMirror parses the text past the view (up to 100,000 characters beyond it) in the background,
// so that scrolling finds it highlighted. Where the engine has no idle callback, as in this shell's
// engine, that background parse runs in slices of up to 100 ms, and a key typed during one waits
// for it: on a long note, the first seconds after it opens and every pause in typing. The slices
// here are a few milliseconds long, so a key waits at most that; once they are done the
// background parse finds nothing left to do but take the tree.
//
// Each edit reparses the note up to where the parse had got (reusing the unchanged blocks, but
// walking every one of them), so once a long note had been read through to its end, every key
// typed at its top reparsed the whole note (10-19 ms a key on 1 MB). When the view leaves the
// parse's end far behind, the parse is cut back to the same stretch past the view; scrolling down
// again parses the rest anew, as it did the first time.
import { ensureSyntaxTree, Language, language } from "@codemirror/language";
import type { StateField } from "@codemirror/state";
import { EditorView, ViewPlugin, type ViewUpdate } from "@codemirror/view";
import { TreeFragment } from "@lezer/common";

/** How far past the view the text is parsed: as far as CodeMirror's own background parse goes. */
export const PARSE_AHEAD_CHARS = 100_000;
/** The longest a slice of parsing holds the page. */
export const PARSE_SLICE_MS = 4;
/**
 * How far past the view the parse may reach before it is cut back to PARSE_AHEAD_CHARS: with
 * the room between the two, scrolling back and forth a little keeps what was parsed.
 */
export const PARSE_KEPT_CHARS = 2 * PARSE_AHEAD_CHARS;

// What CodeMirror keeps of a parse in the editor's state, typed here as the library leaves the
// field out of its declarations: the blocks a reparse may reuse, how far the text has been parsed
// (a reparse goes up to there), and the parse under way, if any.
interface ParseContext {
  fragments: readonly TreeFragment[];
  treeLen: number;
  parse: unknown;
}
const parseStateField = (Language as unknown as { state: StateField<{ context: ParseContext }> }).state;

/** Cuts the editor's parse back to PARSE_AHEAD_CHARS past the view when it reaches beyond PARSE_KEPT_CHARS. */
function cutParseFarBelow(view: EditorView): void {
  const context = view.state.field(parseStateField, false)?.context;
  const keptTo = view.viewport.to + PARSE_AHEAD_CHARS;
  // A parse under way holds the fragments it started from: it is left to finish.
  if (!context || context.parse !== null || context.treeLen <= view.viewport.to + PARSE_KEPT_CHARS) return;
  context.fragments = context.fragments
    .filter((fragment) => fragment.from < keptTo)
    .map((fragment) =>
      fragment.to <= keptTo ? fragment : new TreeFragment(fragment.from, keptTo, fragment.tree, fragment.offset, fragment.openStart, true),
    );
  context.treeLen = keptTo;
}

class ParseAhead {
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly view: EditorView) {
    this.schedule();
  }

  update(update: ViewUpdate): void {
    cutParseFarBelow(this.view);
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
