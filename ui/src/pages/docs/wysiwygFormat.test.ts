import { Editor } from "@tiptap/core";
import { afterEach, describe, expect, it } from "vitest";
import { markdownOf } from "./wysiwygMarkdown";
import { wysiwygExtensions } from "./wysiwygExtensions";
import { applyWysiwygFormat } from "./wysiwygFormat";

// Building editors takes seconds when every core is busy.
const EDITOR_TEST_TIMEOUT_MS = 60000;

let editor: Editor | null = null;
afterEach(() => {
  editor?.destroy();
  editor = null;
});

function editorWith(markdown: string): Editor {
  editor = new Editor({ element: document.createElement("div"), extensions: wysiwygExtensions(), content: markdown });
  return editor;
}

/** Selects the first occurrence of `text` in the document. */
function select(target: Editor, text: string): void {
  let found: { from: number; to: number } | null = null;
  target.state.doc.descendants((node, position) => {
    const at = node.isText ? node.text!.indexOf(text) : -1;
    if (!found && at >= 0) found = { from: position + at, to: position + at + text.length };
  });
  target.commands.setTextSelection(found!);
}

describe("WYSIWYG formatting actions", { timeout: EDITOR_TEST_TIMEOUT_MS }, () => {
  it.each([
    ["h1", "word", "# word"],
    ["h2", "word", "## word"],
    ["h3", "word", "### word"],
    ["bold", "word", "**word**"],
    ["italic", "word", "*word*"],
    ["strike", "word", "~~word~~"],
    ["inlineCode", "word", "`word`"],
    ["bulletList", "word", "- word"],
    ["orderedList", "word", "1. word"],
    ["taskList", "word", "- [ ] word"],
    ["blockquote", "word", "> word"],
    ["codeBlock", "word", "```\nword\n```"],
    ["link", "word", "[word](https://)"],
  ])("%s on a selected word", (action, markdown, expected) => {
    const target = editorWith(markdown);
    select(target, "word");
    applyWysiwygFormat(target, action);
    expect(markdownOf(target)).toBe(expected);
  });

  it.each([
    ["link", "[链接](https://)"],
    ["math", "$E = mc^2$"],
    ["mermaid", "```mermaid\ngraph TD\n  A[开始] --> B[结束]\n```"],
    ["hr", "---"],
  ])("%s at an empty cursor", (action, expected) => {
    const target = editorWith("");
    applyWysiwygFormat(target, action);
    expect(markdownOf(target)).toContain(expected);
  });

  it("inserts a 3 × 3 table with a header row", () => {
    const target = editorWith("");
    applyWysiwygFormat(target, "table");
    const lines = markdownOf(target).trim().split("\n");
    expect(lines).toHaveLength(4);
    expect(lines[1]).toMatch(/^\|\s*-+\s*\|\s*-+\s*\|\s*-+\s*\|$/);
  });

  it("replaces the selection by the local time", () => {
    const target = editorWith("at word end");
    select(target, "word");
    applyWysiwygFormat(target, "insertDateTime");
    expect(markdownOf(target)).toMatch(/^at \d{4}-\d\d-\d\d \d\d:\d\d:\d\d end$/);
  });

  it("sets the target of an existing link", () => {
    const target = editorWith("[docs](./a.md)");
    select(target, "oc");
    applyWysiwygFormat(target, "link");
    expect(markdownOf(target)).toBe("[docs](https://)");
  });
});

describe("WYSIWYG Markdown", { timeout: EDITOR_TEST_TIMEOUT_MS }, () => {
  it("writes typed text as it stands: formulas, wiki links and markup characters are not escaped", () => {
    const target = editorWith("");
    target.commands.insertContent({ type: "text", text: "$a_1 * b$ and [[Some Note]] <x> #tag" });
    expect(markdownOf(target)).toBe("$a_1 * b$ and [[Some Note]] <x> #tag");
  });

  it("keeps the backslashes inside formulas", () => {
    const target = editorWith("a $\\{x\\}\\,y$ b\n\n$$\\int_0^1 x\\,dx$$");
    target.commands.insertContentAt(1, "!");
    expect(markdownOf(target)).toBe("!a $\\{x\\}\\,y$ b\n\n$$\\int_0^1 x\\,dx$$");
  });

  it("keeps a fence without a language without one, and a diagram fence's language", () => {
    const note = "```\nplain\n```\n\n```mermaid\ngraph TD\n```\n\n```sequence-diagram\nA->B: hi\n```";
    expect(markdownOf(editorWith(note))).toBe(note);
  });

  it("writes tight lists with '-' and keeps tables", () => {
    const note = "- a\n- b\n\n| x | y |\n| --- | --- |\n| 1 | 2 |";
    expect(markdownOf(editorWith(note)).trimEnd()).toBe(note);
  });
});

describe("WYSIWYG task items", { timeout: EDITOR_TEST_TIMEOUT_MS }, () => {
  const checkboxes = (target: Editor) => [...target.view.dom.querySelectorAll<HTMLInputElement>("li[data-checked] > label > input[type=checkbox]")];

  it("name their checkbox after the item's text and carry no hidden copy of it", () => {
    const target = editorWith("- [ ] buy milk\n- [x] call home");
    expect(checkboxes(target).map((box) => [box.getAttribute("aria-label"), box.checked])).toEqual([
      ["Task item checkbox for buy milk", false],
      ["Task item checkbox for call home", true],
    ]);
    expect([...target.view.dom.querySelectorAll("li[data-checked] > label")].map((label) => label.textContent)).toEqual(["", ""]);
  });

  it("follow typing in the checkbox's name and a click in the Markdown", () => {
    const target = editorWith("- [ ] buy milk");
    target.commands.insertContentAt(target.state.doc.resolve(3).end(), " today");
    const [box] = checkboxes(target);
    expect(box.getAttribute("aria-label")).toBe("Task item checkbox for buy milk today");
    box.checked = true;
    box.dispatchEvent(new Event("change"));
    expect(markdownOf(target)).toBe("- [x] buy milk today");
  });
});
