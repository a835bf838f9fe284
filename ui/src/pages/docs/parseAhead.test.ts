import { markdown } from "@codemirror/lang-markdown";
import { ensureSyntaxTree, syntaxTree, syntaxTreeAvailable } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PARSE_AHEAD_CHARS, PARSE_KEPT_CHARS, parseAhead } from "./parseAhead";

// About 400,000 characters: far longer than the view and the stretch parsed past it.
const NOTE = Array.from({ length: 8000 }, (_, index) => `## Part ${index}\n\nSome *text* with a [link](x.md) and \`code\`.\n`).join("\n");

let view: EditorView | undefined;
beforeEach(() => {
  // The clock stands still while a parse runs, so every parse given a time budget (a slice's, or the
  // one CodeMirror gives the reparse after an edit) goes on to where it is aimed, however busy the
  // machine: these tests check where parses stop, never how much fits in a few milliseconds.
  // CodeMirror's own background parse waits 500 ms, which these tests never let pass, so what is
  // parsed between edits is the plugin's doing.
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
});
afterEach(() => {
  view?.destroy();
  view = undefined;
  vi.useRealTimers();
});

function openNote(withLanguage = true) {
  view = new EditorView({ parent: document.body, state: EditorState.create({ doc: NOTE, extensions: [withLanguage ? markdown() : [], parseAhead] }) });
  return view;
}

const parsedAhead = (editor: EditorView) => syntaxTreeAvailable(editor.state, editor.viewport.to + PARSE_AHEAD_CHARS);

/** Lets the plugin's slices run, up to `ms` of timer time (well short of CodeMirror's 500 ms). */
function runSlices(ms = 200) {
  for (let step = 0; step < ms; step++) vi.advanceTimersByTime(1);
}

describe("parsing a long note ahead of the view", () => {
  it("parses in the background as far past the view as the editor highlights, and no further", () => {
    const editor = openNote();
    expect(parsedAhead(editor)).toBe(false);
    runSlices();
    expect(parsedAhead(editor)).toBe(true);
    expect(syntaxTreeAvailable(editor.state)).toBe(false);
    expect(vi.getTimerCount()).toBeLessThanOrEqual(1);  // CodeMirror's own wait at most: the slices have stopped
  });

  it("cuts a parse that reaches far past the view back, and a key then reparses only up to there, as a whole parse would have", () => {
    const editor = openNote();
    ensureSyntaxTree(editor.state, NOTE.length, 1e9);  // as after reading the note through to its end
    editor.dispatch({});
    expect(syntaxTree(editor.state).length).toBe(NOTE.length);  // the tree shown stays until the next edit,
    expect(syntaxTreeAvailable(editor.state)).toBe(false);  // but what a reparse starts from is cut

    editor.dispatch({ changes: { from: 0, insert: "# " } });
    const keptTo = editor.viewport.to + PARSE_AHEAD_CHARS;
    expect(syntaxTree(editor.state).length).toBeGreaterThanOrEqual(keptTo);
    expect(syntaxTree(editor.state).length).toBeLessThan(editor.viewport.to + PARSE_KEPT_CHARS);

    // Parsed on to the end, it is the tree of a parse of the whole text from scratch.
    const whole = ensureSyntaxTree(editor.state, editor.state.doc.length, 1e9);
    const fresh = ensureSyntaxTree(EditorState.create({ doc: editor.state.doc, extensions: markdown() }), editor.state.doc.length, 1e9);
    expect(whole?.toString()).toBe(fresh?.toString());
  });

  it("does nothing in an editor without a language", () => {
    openNote(false);
    expect(vi.getTimerCount()).toBe(0);
  });
});
