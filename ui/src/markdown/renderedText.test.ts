import { describe, expect, it } from "vitest";
import { renderedText } from "./renderedText";
import { renderMarkdownHtml } from "./render";

const textOf = (html: string) => {
  const template = document.createElement("template");
  template.innerHTML = html;
  return renderedText(template.content);
};

describe("renderedText", () => {
  it.each([
    ["paragraphs and headings set apart by a blank line", "# Title\n\nOne\ntwo  three\n\n## Next\ntext", "Title\n\nOne two three\n\nNext\n\ntext"],
    ["list items on lines of their own, nested ones too", "- a\n- b\n  - c\n\nafter", "a\nb\nc\n\nafter"],
    ["a task list's items", "- [ ] open\n- [x] done", "open\ndone"],
    ["a code block kept as written", "```js\nconst a = 1;\n  if (a)  b();\n```\n\nafter", "const a = 1;\n  if (a)  b();\n\nafter"],
    ["table cells apart by tabs, rows by lines", "| A | B |\n| --- | --- |\n| 1 | 2 |", "A\tB\n1\t2"],
    ["a hard line break", "one  \ntwo", "one\ntwo"],
    ["inline markup as text", "**bold** and `code` and [link](https://example.org)", "bold and code and link"],
    ["a quotation", "> quoted\n\nnot", "quoted\n\nnot"],
    ["a formula once, without its source", "area $x^2$ here", "area x2 here"],
    ["a formula block on its own lines", "before\n\n$$\ny\n$$\n\nafter", "before\n\ny\n\nafter"],
  ])("%s", (_, markdown, text) => {
    expect(textOf(renderMarkdownHtml(markdown))).toBe(text);
  });

  it("joins white space across elements once, and none at a line's ends", () => {
    expect(textOf("<p> a <em> b </em> c </p><div>  <span> d</span> </div>")).toBe("a b c\n\nd");
  });
});
