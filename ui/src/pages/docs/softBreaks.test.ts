import { Editor } from "@tiptap/core";
import { Selection } from "@tiptap/pm/state";
import { afterEach, describe, expect, it } from "vitest";
import { BodyLoader, writeKeptSource } from "./wysiwygSource";
import { wysiwygExtensions } from "./wysiwygExtensions";
import { blockMarkdown } from "./wysiwygMarkdown";

let editors: Editor[] = [];
afterEach(() => {
  editors.forEach((editor) => editor.destroy());
  editors = [];
});

function load(body: string) {
  const editor = new Editor({ element: document.createElement("div"), extensions: wysiwygExtensions(), content: "" });
  editors.push(editor);
  const loader = new BodyLoader(editor, body);
  loader.finish();
  const written = () => writeKeptSource(loader.kept(), editor.state.doc, (block) => blockMarkdown(editor, block));
  return { editor, written };
}

describe("a soft line break in the WYSIWYG editor", () => {
  it.each([
    ["a link", "See [the page](https://a.b)\nfor details.", "See the page for details."],
    ["bold text", "Some **bold**\nafter it.", "Some bold after it."],
    ["inline code", "Run `make`\nthen wait.", "Run make then wait."],
    ["an autolink", "Mail <https://x.y>\nor call.", "Mail https://x.y or call."],
    ["plain text", "one\ntwo", "one two"],
    ["an element, before another", "*a*\n**b** c", "a b c"],
    ["a link, in a list item", "* [x](y)\n  more", "x more"],
  ])("after %s shows as a space, and a character typed at the paragraph's end keeps its line break", (_case, body, shown) => {
    const { editor, written } = load(`${body}\n`);
    expect(editor.state.doc.textContent).toBe(shown);
    expect(written()).toBe(`${body}\n`);
    editor.view.dispatch(editor.state.tr.insertText("!", Selection.atEnd(editor.state.doc).from));
    expect(written()).toBe(`${body}!\n`);
  });
});
