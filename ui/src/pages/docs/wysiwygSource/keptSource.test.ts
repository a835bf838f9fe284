import { Editor } from "@tiptap/core";
import { afterEach, describe, expect, it } from "vitest";
import { writeKeptSource, type KeptSource } from "./keptSource";
import { BodyLoader } from "./loadedSource";
import { wysiwygExtensions } from "../wysiwygExtensions";
import { blockMarkdown } from "../wysiwygMarkdown";

let editor: Editor | null = null;
afterEach(() => {
  editor?.destroy();
  editor = null;
});

function load(body: string): { editor: Editor; kept: KeptSource } {
  editor = new Editor({ element: document.createElement("div"), extensions: wysiwygExtensions(), content: "" });
  const loader = new BodyLoader(editor, body);
  loader.finish();
  return { editor, kept: loader.kept() };
}

const written = ({ editor, kept }: { editor: Editor; kept: KeptSource }) =>
  writeKeptSource(kept, editor.state.doc, (block) => blockMarkdown(editor, block));

/** The document range of the first occurrence of `text` within one text node. */
function rangeOf(editor: Editor, text: string): { from: number; to: number } {
  let found: { from: number; to: number } | null = null;
  editor.state.doc.descendants((node, position) => {
    if (found || !node.isText) return;
    const at = node.text!.indexOf(text);
    if (at >= 0) found = { from: position + at, to: position + at + text.length };
  });
  if (!found) throw new Error(`no text ${text}`);
  return found;
}

type Edit = (editor: Editor) => void;

/** Types `text` right after the first `anchor`, as a keystroke does. */
const typeAfter = (anchor: string, text: string): Edit => (editor) =>
  editor.view.dispatch(editor.state.tr.insertText(text, rangeOf(editor, anchor).to));
const remove = (text: string): Edit => (editor) => {
  const { from, to } = rangeOf(editor, text);
  editor.view.dispatch(editor.state.tr.delete(from, to));
};
/** A new paragraph after the top-level block holding `anchor`. */
const paragraphAfter = (anchor: string, text: string): Edit => (editor) => {
  const at = editor.state.doc.resolve(rangeOf(editor, anchor).from).after(1);
  editor.view.dispatch(editor.state.tr.insert(at, editor.schema.nodes.paragraph.create(null, editor.schema.text(text))));
};
const removeBlockOf = (anchor: string): Edit => (editor) => {
  const $at = editor.state.doc.resolve(rangeOf(editor, anchor).from);
  editor.view.dispatch(editor.state.tr.delete($at.before(1), $at.after(1)));
};
/** Enter after `anchor` in a list item, then `text` typed in the new item. */
const newItemAfter = (anchor: string, text: string): Edit => (editor) => {
  editor.commands.setTextSelection(rangeOf(editor, anchor).to);
  editor.commands.splitListItem("listItem");
  editor.view.dispatch(editor.state.tr.insertText(text));
};
const splitAfter = (anchor: string): Edit => (editor) => editor.view.dispatch(editor.state.tr.split(rangeOf(editor, anchor).to));

describe("writing a WYSIWYG edit back keeps the source", () => {
  it.each<[string, string, Edit, string]>([
    ["a paragraph of two lines", "Intro\n\nfirst line\nsecond line\n", typeAfter("second line", "!"), "Intro\n\nfirst line\nsecond line!\n"],
    ["the first of its lines", "first line\nsecond line\n", typeAfter("first line", "!"), "first line!\nsecond line\n"],
    ["an ATX heading with closing marks", "## Title ##\n\ntext\n", typeAfter("Title", "s"), "## Titles ##\n\ntext\n"],
    ["a setext heading", "Title\n=====\n\ntext\n", typeAfter("Title", "s"), "Titles\n=====\n\ntext\n"],
    ["a tight list with *", "* one\n* two\n* three\n", typeAfter("two", "!"), "* one\n* two!\n* three\n"],
    ["a loose list with +", "+ one\n\n+ two\n", typeAfter("one", "!"), "+ one!\n\n+ two\n"],
    ["an ordered list with )", "1) one\n2) two\n", typeAfter("two", "!"), "1) one\n2) two!\n"],
    ["a task list", "* [x] done\n* [ ] open\n", typeAfter("open", "!"), "* [x] done\n* [ ] open!\n"],
    ["a list of plain items and a task", "- a\n- b\n- [ ] c\n", typeAfter("b", "!"), "- a\n- b!\n- [ ] c\n"],
    ["the task of a list that mixes them", "- [x] t\n- a\n- [ ] c\n", typeAfter("c", "!"), "- [x] t\n- a\n- [ ] c!\n"],
    ["a nested list", "- a\n    - deep\n- b\n", typeAfter("deep", "er"), "- a\n    - deeper\n- b\n"],
    ["a block quote over lazy lines", "> quoted\nlazy line\n", typeAfter("lazy line", "!"), "> quoted\nlazy line!\n"],
    ["a ~~~ code fence", "~~~python\nx = 1\n~~~\n", typeAfter("x = 1", "0"), "~~~python\nx = 10\n~~~\n"],
    ["a table with an alignment row", "|a|b|\n|:-|-:|\n|1|2|\n", typeAfter("1", "0"), "|a|b|\n|:-|-:|\n|10|2|\n"],
    ["a table row with an aliased wiki link", "| who | role |\n|:--|:--:|\n| [[people/Ann|Ann]] | lead |\n", typeAfter("lead", "s"), "| who | role |\n|:--|:--:|\n| [[people/Ann|Ann]] | leads |\n"],
    ["a table row with an escaped alias bar", "| who | role |\n|---|---|\n| [[p/Ann\\|Ann]] | lead |\n", typeAfter("Ann]]", "!"), "| who | role |\n|---|---|\n| [[p/Ann\\|Ann]]! | lead |\n"],
    ["a $$ block", "$$\n\\frac{a}{b}\n$$\n", typeAfter("{b}", "+c"), "$$\n\\frac{a}{b}+c\n$$\n"],
    ["text before an HTML block", "para\n\n<div align=\"center\">\n  <b>x</b>\n</div>\n", typeAfter("para", "!"), "para!\n\n<div align=\"center\">\n  <b>x</b>\n</div>\n"],
    ["emphasis with _", "some _soft_ and __strong__ words\n", typeAfter("words", "!"), "some _soft_ and __strong__ words!\n"],
    ["escapes", "a \\*star\\* and 1\\. not a list\n", typeAfter("not a list", "!"), "a \\*star\\* and 1\\. not a list!\n"],
    ["text typed right after an autolink", "see <https://example.com>\n", typeAfter("https://example.com", "!"), "see <https://example.com>!\n"],
    ["text typed right after an inline link", "see [docs](https://example.com)\n", typeAfter("docs", "!"), "see [docs](https://example.com)!\n"],
    ["a reference link", "see [docs][d] here\n\n[d]: https://example.com\n", typeAfter("here", "!"), "see [docs][d] here!\n\n[d]: https://example.com\n"],
    ["a hard break", "one  \ntwo\n", typeAfter("two", "!"), "one  \ntwo!\n"],
    ["Windows line breaks", "# T\r\n\r\nfirst\r\nsecond\r\n", typeAfter("second", "!"), "# T\r\n\r\nfirst\r\nsecond!\r\n"],
    ["mixed line breaks", "# T\r\n\nfirst\nsecond\r\n\r\nlast\n", typeAfter("second", "!"), "# T\r\n\nfirst\nsecond!\r\n\r\nlast\n"],
    ["a deleted word", "keep these words\nand this line\n", remove(" these"), "keep words\nand this line\n"],
    ["a deleted block", "one\n\n* two\n\nthree\n", removeBlockOf("two"), "one\n\nthree\n"],
    ["a deleted last block", "one\n\ntwo\n", removeBlockOf("two"), "one\n"],
    ["a deleted block before a link definition", "one\n\n[d]: https://x\n\ntwo [d]\n", removeBlockOf("one"), "[d]: https://x\n\ntwo [d]\n"],
    ["two paragraphs joined across a link definition", "one\n\n[d]: https://x\n\ntwo [d]\n", (editor) => {
      editor.view.dispatch(editor.state.tr.join(editor.state.doc.firstChild!.nodeSize));
    }, "onetwo [d]\n\n[d]: https://x\n"],
    ["an added paragraph", "* one\n\nlast\n", paragraphAfter("one", "pasted line"), "* one\n\npasted line\n\nlast\n"],
    ["an added last paragraph", "one\n", paragraphAfter("one", "pasted line"), "one\n\npasted line\n"],
    ["an item added to a * list", "* one\n* two\n\nend\n", newItemAfter("two", "three"), "* one\n* two\n* three\n\nend\n"],
    ["an item added to a 1) list", "1) one\n2) two\n", newItemAfter("two", "three"), "1) one\n2) two\n3) three\n"],
    ["an item added inside a + list", "+ one\n+ two\n", newItemAfter("one", "new"), "+ one\n+ new\n+ two\n"],
    ["a paragraph split in two", "first second\nthird\n", splitAfter("first"), "first\n\n second\nthird\n"],
  ])("in %s", (_case, body, edit, expected) => {
    const loaded = load(body);
    expect(written(loaded)).toBe(body);
    edit(loaded.editor);
    expect(written(loaded)).toBe(expected);
  });

  it("reads a wiki link with an alias in a table cell as one cell", () => {
    const { editor } = load("| who | role |\n|---|---|\n| [[people/Ann|Ann]] | lead |\n| [[p/Bo\\|Bo]] | x |\n");
    const rows: string[][] = [];
    editor.state.doc.firstChild!.forEach((row) => {
      const cells: string[] = [];
      row.forEach((cell) => void cells.push(cell.textContent));
      rows.push(cells);
    });
    expect(rows).toEqual([["who", "role"], ["[[people/Ann|Ann]]", "lead"], ["[[p/Bo|Bo]]", "x"]]);
  });

  it("reads a list that mixes plain items and tasks as its items, with no task added", () => {
    const { editor } = load("- a\n- b\n- [ ] c\n- [x] d\n- e\n");
    const lists: string[] = [];
    editor.state.doc.forEach((list) => void lists.push(`${list.type.name}: ${list.children.map((item) => item.textContent).join(", ")}`));
    expect(lists).toEqual(["bulletList: a, b", "taskList: c, d", "bulletList: e"]);
  });

  it("keeps every block it does not touch, whatever the serializer would write for it", () => {
    const body = "---\n\n* a\n+ b\n\nText_with_underscores\n\n1) x\n\n| a |\n|:-:|\n| 1 |\n\nend\n";
    const loaded = load(body);
    typeAfter("end", "!")(loaded.editor);
    expect(written(loaded)).toBe(body.replace("end", "end!"));
  });
});
