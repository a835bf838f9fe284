import { Editor, elementFromString } from "@tiptap/core";
import { DOMParser as ProseDOMParser } from "@tiptap/pm/model";
import { Selection } from "@tiptap/pm/state";
import { cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { preferEditHandle, type DocumentHandle } from "../../../documents/documentHandles";
import { writeKeptSource } from "./keptSource";
import { BodyLoader, FIRST_SLICE_CHARS } from "./loadedSource";
import { WysiwygEditor } from "../WysiwygEditor";
import { wysiwygExtensions } from "../wysiwygExtensions";
import { blockMarkdown } from "../wysiwygMarkdown";

vi.mock("../../../links/documentLinks", () => ({ activateLink: vi.fn() }));

let editors: Editor[] = [];
afterEach(() => {
  cleanup();
  editors.forEach((editor) => editor.destroy());
  editors = [];
});

function newEditor(): Editor {
  const editor = new Editor({ element: document.createElement("div"), extensions: wysiwygExtensions(), content: "" });
  editors.push(editor);
  return editor;
}

/** The body read by the Markdown extension's own parser, as it reads pasted text and set content. */
function readByExtension(body: string) {
  const editor = newEditor();
  const parser = (editor.storage as unknown as { markdown: { parser: { parse(text: string): string } } }).markdown.parser;
  return ProseDOMParser.fromSchema(editor.schema).parse(elementFromString(parser.parse(body)), editor.options.parseOptions);
}

/** The body read a block at a time (`chars` 1) or at once, with its loader. */
function readInSlices(body: string, chars: number) {
  const editor = newEditor();
  const loader = new BodyLoader(editor, body);
  while (!loader.done) loader.appendNext(chars);
  return { editor, loader };
}

const written = ({ editor, loader }: ReturnType<typeof readInSlices>) =>
  loader.rest() === "" ? writeKeptSource(loader.kept(), editor.state.doc, (block) => blockMarkdown(editor, block)) : null;

const NOTES: [string, string][] = [
  ["blocks of every kind", "# T\n\npara *em* and `code`\nnext line\n\n* a\n* b\n\n- [ ] open\n- [x] done\n\n```js\nx = 1\n```\n\n| a | b |\n|:-|-:|\n| 1 | 2 |\n\n> quoted\n\n$$\nx\n$$\n\n---\n"],
  ["a reference used before its definition", "see [docs][d]\n\nmore\n\n[d]: https://example.com\n"],
  ["raw HTML around Markdown", "<div align=\"center\">\n\n**bold**\n\n</div>\n\nafter\n\n<table>\n<tr><td>x</td></tr>\n</table>\n\nend\n"],
  ["a code block ending in a blank line", "```\nx\n\n```\n\ntext\n"],
  ["an empty note", ""],
];

describe("reading a note in slices", () => {
  it.each(NOTES)("reads %s as the Markdown extension does, and as a whole", (_case, body) => {
    const sliced = readInSlices(body, 1);
    const whole = readInSlices(body, Infinity);
    // Each editor has a schema of its own: the documents are compared as JSON.
    expect(sliced.editor.state.doc.toJSON()).toEqual(readByExtension(body).toJSON());
    expect(sliced.editor.state.doc.toJSON()).toEqual(whole.editor.state.doc.toJSON());
    expect(written(sliced)).toBe(body);
    expect(sliced.loader.kept().units.map(({ from, to }) => [from, to])).toEqual(whole.loader.kept().units.map(({ from, to }) => [from, to]));
  });

  it("leaves the cursor at the note's start, however many slices it was read in", () => {
    for (const chars of [1, 200, Infinity]) {
      const { editor } = readInSlices(longNote(20), chars);
      expect(editor.state.selection.head).toBe(Selection.atStart(editor.state.doc).head);
    }
  });

  it("gives every block read its formula previews and wiki links, not only the first", () => {
    const { editor } = readInSlices("# T\n\nfirst $a$\n\nsecond $b$ and [[c]]\n", Infinity);
    expect(editor.view.dom.querySelectorAll(".math-preview")).toHaveLength(2);
    expect(editor.view.dom.querySelectorAll(".wikilink")).toHaveLength(1);
  });
});

/** A note of numbered sections, long enough to be read in several slices. */
function longNote(sections: number): string {
  const parts = ["# Long note", ""];
  for (let section = 1; section <= sections; section++) {
    parts.push(`## Section ${section}`, "", `Text of section ${section} with *emphasis* and $x_${section}$.`, "", "* one\n* two", "");
  }
  return parts.join("\n") + "Last line.\n";
}

// Reading the rest takes seconds in this test's engine, longer with every core busy.
const WHOLE_NOTE = { timeout: 60_000 };

async function mountLong(note: string) {
  const busy = vi.fn<(busy: boolean) => void>();
  const ready = vi.fn<(handle: DocumentHandle) => void>();
  const onChange = vi.fn<(text: string) => void>();
  const view = render(<WysiwygEditor content={note} onChange={onChange} onReady={ready} onBusy={busy} />);
  await waitFor(() => expect(ready).toHaveBeenCalled());
  const surface = view.container.querySelector<HTMLElement & { editor: Editor }>(".wysiwyg-surface")!;
  return { ...view, busy, onChange, editor: surface.editor, handle: ready.mock.calls[0][0] };
}

describe("a long note in the WYSIWYG editor", { timeout: 90_000 }, () => {
  const note = "---\ntitle: t\n---\n" + longNote(800);

  it("is read in after its first screen, and meanwhile has no text of its own: a save writes the note as read", async () => {
    expect(note.length).toBeGreaterThan(4 * FIRST_SLICE_CHARS);
    const { busy, editor, unmount, onChange } = await mountLong(note);
    expect(busy).toHaveBeenLastCalledWith(true);
    expect(editor.getText()).not.toContain("Last line.");
    expect(preferEditHandle()?.getMarkdown?.()).toBeUndefined();
    await waitFor(() => expect(busy).toHaveBeenLastCalledWith(false), WHOLE_NOTE);
    expect(editor.getText()).toContain("Last line.");
    expect(preferEditHandle()?.getMarkdown?.()).toBeUndefined();
    unmount();
    expect(onChange).not.toHaveBeenCalled();
  });

  it("keeps a character typed on the first screen while the rest comes, and saves the whole note with only that character changed", async () => {
    const { busy, editor } = await mountLong(note);
    editor.view.dispatch(editor.state.tr.insertText("!", 1 + "Long note".length));
    const expected = note.replace("# Long note", "# Long note!");
    expect(preferEditHandle()?.getMarkdown?.()).toBe(expected);
    await waitFor(() => expect(busy).toHaveBeenLastCalledWith(false), WHOLE_NOTE);
    expect(preferEditHandle()?.getMarkdown?.()).toBe(expected);
    editor.commands.undo();
    expect(preferEditHandle()?.getMarkdown?.()).toBeUndefined();
  });

  it("reads the rest at once for find, so that it counts every match", async () => {
    const { busy, handle } = await mountLong(note);
    expect(handle.findCount?.("section")).toBe(1600);
    expect(busy).toHaveBeenLastCalledWith(false);
  });
});
