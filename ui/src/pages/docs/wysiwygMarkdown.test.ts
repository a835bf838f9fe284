import { Editor } from "@tiptap/core";
import { describe, expect, it } from "vitest";
import { wysiwygExtensions } from "./wysiwygExtensions";
import { markdownOf, withoutShownMarkup } from "./wysiwygMarkdown";

// Sections of the kinds a long note repeats: headings, marks, wiki links, formulas, lists, code, tables.
const sections = Array.from({ length: 40 }, (_, index) =>
  [
    `## 第 ${index} 节`,
    `**粗体** 与 *斜体* 和 [[Note ${index}]]，公式 $x_${index}$ 与 \`code\`。`,
    `- item ${index}\n- [ ] task`,
    index % 5 === 0 ? "```js\nconst x = 1;\n```" : `> quote ${index}`,
    index % 7 === 0 ? "| a | b |\n| --- | --- |\n| 1 | 2 |" : "---",
  ].join("\n\n"),
).join("\n\n");

/** The whole-document serializer's writing, without the markup the editor's tables carry only while shown. */
function wholeDocument(editor: Editor): string {
  return withoutShownMarkup((editor.storage as unknown as { markdown: { getMarkdown(): string } }).markdown.getMarkdown());
}

describe("WYSIWYG Markdown written block by block", () => {
  it.each([
    ["a long note", sections],
    ["tables, lists, quotes, code and breaks", "| a | b |\n|---|---|\n| 1 | 2 |\n\npara\n\n- a\n- b\n\n1. x\n\n> q\n\n```js\nx\n```\n\n---\n\ntext  \nhard\n\n| a |\n|---|\n| 1 |"],
    ["two lists of one kind side by side", "- a\n\n\n- b\n\n1. x\n2. y"],
  ])("equals the whole-document serializer on %s, also after an edit", (_case, markdown) => {
    const editor = new Editor({ element: document.createElement("div"), extensions: wysiwygExtensions(), content: markdown });
    expect(markdownOf(editor)).toBe(wholeDocument(editor));
    editor.commands.insertContentAt(3, "edit ");
    expect(markdownOf(editor)).toBe(wholeDocument(editor));
    editor.destroy();
    // A long note takes seconds to parse and write when every core is busy.
  }, 60000);
});

describe("a table written as HTML", () => {
  it("holds none of the editor's own markup", () => {
    const editor = new Editor({ element: document.createElement("div"), extensions: wysiwygExtensions(), content: '<table><tr><td colspan="2">a</td></tr><tr><td>b</td><td>c</td></tr></table>' });
    const written = markdownOf(editor);
    expect(written).toMatch(/^<table>/);
    expect(written).not.toMatch(/md-table|min-width|colgroup/);
    expect(written).toBe(wholeDocument(editor));
    editor.destroy();
  }, 60000);
});
