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
const typeAfter = (anchor: string, text: string): Edit => (editor) => {
  editor.commands.setTextSelection(rangeOf(editor, anchor).to);
  editor.view.dispatch(editor.state.tr.insertText(text));
};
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

// Notes of the shapes that real READMEs hold, each with a heading, a first and a last paragraph.
const htmlTable = (rows: number) =>
  `<table>\n${Array.from({ length: rows }, (_, row) => `  <tr>\n    <td align="center" width="120"><kbd>Ctrl</kbd>+<kbd>K${row}</kbd></td>\n    <td valign="top" title="row ${row}">Row ${row} does this<br/>and that</td>\n  </tr>`).join("\n")}\n</table>`;
// A contributors' table: each cell a linked picture over a name, its last row shorter than the others.
const contributor = (name: string) =>
  `<td align="center" valign="top" width="33%"><a href="https://example.com/${name}"><img src="https://example.com/${name}.png" width="100px;" alt="${name}"/><br /><sub><b>${name}</b></sub></a><br /><a href="#code-${name}" title="Code">💻</a></td>`;
const contributorTable = `<table>\n  <tbody>\n    <tr>\n      ${["Ann", "Bo", "Cy"].map(contributor).join("\n      ")}\n    </tr>\n    <tr>\n      ${contributor("Di")}\n    </tr>\n  </tbody>\n</table>`;
const centredHeader = [
  `<p align="center">\n  <img src="logo.png" width="200" alt="logo"/>\n</p>`,
  `<h1 align="center">Widget</h1>`,
  `<p align="center">\n  Widgets for every <b>page</b>, fast &amp; small<br/>\n  ${Array.from({ length: 30 }, (_, at) => `<a href="https://example.com/badge/${at}" title="badge ${at}"><img src="https://example.com/b${at}.svg"/></a>`).join("\n  ")}\n</p>`,
].join("\n");
const referenceList = [
  ...Array.from({ length: 40 }, (_, at) => (at % 6 === 2 ? `* [Term ${at}][] and what it means, told over\n  a second line` : `* [Term ${at}][]`)),
  "",
  ...Array.from({ length: 40 }, (_, at) => `[Term ${at}]: https://example.com/terms/${at}`),
].join("\n");
const note = (shape: string) => `# Title\n\nA first paragraph.\n\n${shape}\n\n## More\n\nA last paragraph.\n`;

const SHAPES: [string, string][] = [
  ["an HTML table of 20 rows", note(htmlTable(20))],
  ["an HTML table of 16 rows", note(htmlTable(16))],
  ["an HTML table of linked pictures with a short last row", note(contributorTable)],
  ["a header of centred HTML lines", `${centredHeader}\n\n${note("Text.")}`],
  ["a list of links whose text ends in code", note("* [Using `auto`](#using-auto)\n* [The `pick` option](#pick)\n* [Plain](#plain)")],
  ["links inside raw HTML", "# Title\n\nCall <code>f() → <a href=\"https://example.com/api#Support\">Support</a></code>\n\n* See <a href=\"#Support\">Support</a>\n\n| a | b |\n|---|---|\n| <a href=\"#Cell\">Cell</a> | x |\n\nLast, <a href=\"#End\">End</a>\n"],
  ["a long list of reference links", note(referenceList)],
];

/** Where a character goes: the end of the first text block of a kind, or of the last paragraph. */
type Place = "paragraph" | "tableCell" | "listItem" | "heading" | "lastParagraph";
const PLACES: Place[] = ["paragraph", "tableCell", "listItem", "heading", "lastParagraph"];

/** The end of the text block where `place` is, or null when the note has none. */
function endOf(doc: Editor["state"]["doc"], place: Place): number | null {
  const ends: number[] = [];
  doc.descendants((node, position, parent) => {
    const wanted =
      (place === "paragraph" || place === "lastParagraph" ? node.type.name === "paragraph" && parent === doc
        : place === "heading" ? node.type.name === "heading"
          : node.type.name === "paragraph" && parent?.type.name === (place === "tableCell" ? "tableCell" : "listItem")) && /\S/.test(node.textContent);
    if (wanted) ends.push(position + node.nodeSize - 1);
    return node.isBlock;
  });
  return (place === "lastParagraph" ? ends[ends.length - 1] : ends[0]) ?? null;
}

/** Whether `saved` is `original` with "Q" put in, outside any tag and any link's address. */
function addsOnlyQ(original: string, saved: string): boolean {
  let at = 0;
  while (at < original.length && original[at] === saved[at]) at++;
  if (saved[at] !== "Q" || saved.slice(at + 1) !== original.slice(at)) return false;
  const line = saved.slice(saved.lastIndexOf("\n", at) + 1, at);
  return line.lastIndexOf("<") <= line.lastIndexOf(">") && line.lastIndexOf("](") <= line.lastIndexOf(")");
}

describe("a character typed in notes of real-world shapes is all that their writing changes", () => {
  const cases = SHAPES.flatMap(([shape, body]) => PLACES.map((place): [string, Place, string] => [shape, place, body]));
  it.each(cases)("%s, at the end of the %s", (_shape, place, body) => {
    const loaded = load(body);
    const end = endOf(loaded.editor.state.doc, place);
    if (end === null) return;
    loaded.editor.commands.setTextSelection(end);
    loaded.editor.view.dispatch(loaded.editor.state.tr.insertText("Q"));
    const saved = written(loaded);
    expect(addsOnlyQ(body, saved), saved).toBe(true);
  });

  it("shows a link whose text holds code as one link over all of its text", () => {
    const { editor } = load("* [Using `auto`](#using-auto)\n");
    const marks: string[] = [];
    editor.state.doc.descendants((node) => void (node.isText && marks.push(`${node.text}: ${node.marks.map((mark) => mark.type.name).join(" ")}`)));
    expect(marks).toEqual(["Using : link", "auto: link code"]);
  });

  it.each<[string, string, Edit, string]>([
    ["a collapsed reference whose text changed keeps its label", "see [Term][]\n\n[Term]: https://x\n", typeAfter("Te", "e"), "see [Teerm][Term]\n\n[Term]: https://x\n"],
    ["a shortcut reference whose text changed keeps its label", "see [Term]\n\n[Term]: https://x\n", typeAfter("Te", "e"), "see [Teerm][Term]\n\n[Term]: https://x\n"],
    ["a full reference keeps its label", "see [the term][t]\n\n[t]: https://x\n", typeAfter("the", "e"), "see [thee term][t]\n\n[t]: https://x\n"],
    ["text typed after a link in raw HTML among Markdown", "**Note:** <code>f() → <a href=\"https://x.org/api#Support\">Support</a></code>\n", typeAfter("Support", "Q"), "**Note:** <code>f() → <a href=\"https://x.org/api#Support\">Support</a></code>Q\n"],
    ["text typed in raw HTML among Markdown, where an attribute holds the same text", "**Note:** <span title=\"Support\">Support</span> here\n", typeAfter("Support", "Q"), "**Note:** <span title=\"Support\">SupportQ</span> here\n"],
    ["text typed at the start of a block in raw HTML", "<div>\n<p>one</p>\n<p>two</p>\n</div>\n", (editor) => {
      editor.commands.setTextSelection(rangeOf(editor, "two").from);
      editor.view.dispatch(editor.state.tr.insertText("Q"));
    }, "<div>\n<p>one</p>\n<p>Qtwo</p>\n</div>\n"],
    ["a tag typed in raw HTML", "<p align=\"center\">one</p>\n", typeAfter("one", " <b> & co"), "<p align=\"center\">one &lt;b> &amp; co</p>\n"],
    ["a word deleted in an HTML table cell", note(htmlTable(20)), remove(" does"), note(htmlTable(20)).replace("Row 0 does this", "Row 0 this")],
    ["text typed in the short row of an HTML table", note(contributorTable), typeAfter("Di", "Q"), note(contributorTable).replace("<b>Di</b>", "<b>DiQ</b>")],
  ])("%s", (_case, body, edit, expected) => {
    const loaded = load(body);
    edit(loaded.editor);
    expect(written(loaded)).toBe(expected);
  });
});

// Pipe tables whose cells hold HTML (a cell "a<p/>b" reads as two paragraphs) and are padded so
// that their columns line up.
const padded = (cells: readonly string[], width: number) => `| ${cells.map((cell) => cell.padEnd(width)).join(" | ")} |`;
function pipeTable(rows: number, width: number, cell = (row: number) => `y${row}<p/>z${row}`, widths: (row: number) => number = () => width): string {
  const lines = [padded(["head", "other"], width), `| ${"-".repeat(width)} | ${"-".repeat(width)} |`];
  for (let row = 0; row < rows; row++) lines.push(padded([`x${row}`, cell(row)], widths(row)));
  return note(lines.join("\n"));
}
const richCell = (row: number) => (row % 3 === 0 ? `y${row}<p/>see [[people/Ann|Ann]]<br>z${row}` : row % 3 === 1 ? `y${row}<br/>[[p/Bo\\|Bo]] and **z${row}**` : `y${row}<p/>\`code\`<p/>z${row}`);

describe("a character typed in a padded pipe table changes that cell alone", () => {
  const tables: [string, string][] = [
    ["1 row padded to 30", pipeTable(1, 30)],
    ["6 rows padded to 120", pipeTable(6, 120)],
    ["8 rows padded to 60", pipeTable(8, 60)],
    ["12 rows padded to 30", pipeTable(12, 30)],
    ["14 rows of links and breaks padded to 300", pipeTable(14, 300, richCell)],
    ["one body row padded to 290", pipeTable(8, 12, undefined, (row) => (row === 4 ? 290 : 12))],
    ["cells without HTML padded to 200", pipeTable(8, 200, (row) => `y${row} z${row}`)],
  ];
  const cells: [string, string][] = [["head", "headQ"], ["x5", "x5Q"], ["z0", "z0Q"], ["y0", "y0Q"]];
  const cases = tables.flatMap(([table, body]) => cells.filter(([anchor]) => body.includes(anchor)).map(([anchor, typed]): [string, string, string, string] => [table, anchor, body, typed]));
  it.each(cases)("%s, after %s", (_table, anchor, body, typed) => {
    const loaded = load(body);
    expect(written(loaded)).toBe(body);
    typeAfter(anchor, "Q")(loaded.editor);
    const at = body.search(new RegExp(`${anchor}(?![\\w])`));
    expect(written(loaded)).toBe(body.slice(0, at) + typed + body.slice(at + anchor.length));
  });

  const table = pipeTable(3, 40);
  it.each<[string, Edit, string]>([
    ["a deleted paragraph break", (editor) => {
      editor.view.dispatch(editor.state.tr.join(rangeOf(editor, "z1").from - 1));
    }, table.replace("y1<p/>z1", "y1z1")],
    ["a paragraph added to a cell", splitAfter("x2"), table.replace("x2", "x2<p/>")],
    ["a line break typed in a cell", (editor) => {
      editor.commands.setTextSelection(rangeOf(editor, "y0").from + 1);
      editor.view.dispatch(editor.state.tr.replaceSelectionWith(editor.schema.nodes.hardBreak.create()));
    }, table.replace("y0<p/>", "y<br>0<p/>")],
    ["bars typed in a cell", typeAfter("z2", "||"), table.replace("z2", "z2\\|\\|")],
    ["a cell's whole text deleted", remove("x1"), table.replace("| x1", "| ")],
    ["a row added after a body row, typed in", (editor) => {
      editor.commands.setTextSelection(rangeOf(editor, "x1").to);
      editor.commands.addRowAfter();
      editor.commands.goToNextCell();
      editor.commands.goToNextCell();
      editor.view.dispatch(editor.state.tr.insertText("new"));
    }, table.replace(/(\| x1 [^\n]*\n)/, "$1| new |  |\n")],
    ["a row added after the header", (editor) => {
      editor.commands.setTextSelection(rangeOf(editor, "head").to);
      editor.commands.addRowAfter();
    }, table.replace(/(\| -[^\n]*\n)/, "$1|  |  |\n")],
    ["a body row deleted", (editor) => {
      editor.commands.setTextSelection(rangeOf(editor, "x1").to);
      editor.commands.deleteRow();
    }, table.replace(/\| x1 [^\n]*\n/, "")],
    ["the last body row deleted", (editor) => {
      editor.commands.setTextSelection(rangeOf(editor, "x2").to);
      editor.commands.deleteRow();
    }, table.replace(/\n\| x2 [^\n]*/, "")],
  ])("%s", (_case, edit, expected) => {
    const loaded = load(table);
    edit(loaded.editor);
    expect(written(loaded)).toBe(expected);
  });
});
