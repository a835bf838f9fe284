// @vitest-environment node
import { describe, expect, it } from "vitest";
import { applyTextEdit, FORMAT_GROUPS, formatDateTime, sourceEditFor, type FormatActionName } from "./formatActions";

/** Applies an action to a text whose selection is marked with "[" and "]" (or a single "|"). */
function run(action: FormatActionName, marked: string) {
  const cursor = marked.indexOf("|");
  const from = cursor >= 0 ? cursor : marked.indexOf("[");
  const to = cursor >= 0 ? cursor : marked.indexOf("]") - 1;
  const text = marked.replace(/[[\]|]/g, "");
  const edit = sourceEditFor(action, text, { from, to });
  const result = applyTextEdit(text, edit);
  return { result, selected: result.slice(edit.selection.anchor, edit.selection.head), cursor: edit.selection.head };
}

describe("source formatting actions", () => {
  it.each<[FormatActionName, string, string, string]>([
    ["bold", "a [word] b", "a **word** b", "word"],
    ["bold", "a | b", "a **文本** b", "文本"],
    ["italic", "[x]", "*x*", "x"],
    ["strike", "[x]", "~~x~~", "x"],
    ["inlineCode", "[x]", "`x`", "x"],
    ["link", "|", "[链接文字](https://)", "链接文字"],
    ["link", "see [docs]", "see [docs](https://)", "docs"],
  ])("%s wraps %j", (action, before, after, selected) => {
    const outcome = run(action, before);
    expect(outcome.result).toBe(after);
    expect(outcome.selected).toBe(selected);
  });

  it.each<[FormatActionName, string, string]>([
    ["h1", "|title", "# title"],
    ["h1", "# |title", "title"],
    // Only one of the two lines has the prefix: both get it, that one twice.
    ["h1", "[# one\ntwo]", "# # one\n# two"],
    ["h2", "[a\nb]", "## a\n## b"],
    ["h3", "### |x", "x"],
    ["bulletList", "[a\nb]", "- a\n- b"],
    ["bulletList", "[- a\n- b]", "a\nb"],
    ["orderedList", "|x", "1. x"],
    ["taskList", "|x", "- [ ] x"],
    ["blockquote", "first\n[second\nthird]", "first\n> second\n> third"],
  ])("%s toggles the line prefix in %j", (action, before, after) => {
    expect(run(action, before).result).toBe(after);
  });

  it.each<[FormatActionName, string, string]>([
    ["codeBlock", "a|b\nnext", "ab\n```\n\n```\n\nnext"],
    ["table", "x|", "x\n| 列 A | 列 B |\n| --- | --- |\n| 内容 | 内容 |\n"],
    ["math", "x|", "x\n$$\n\\frac{a}{b} + \\sqrt{c}\n$$\n"],
    ["mermaid", "x|", "x\n```mermaid\ngraph TD\n  A[开始] --> B[结束]\n```\n"],
    ["hr", "[a]\nb", "a\n---\n\nb"],
  ])("%s inserts its block after the selection's line", (action, before, after) => {
    const outcome = run(action, before);
    expect(outcome.result).toBe(after);
  });

  it("puts the cursor after an inserted block", () => {
    const outcome = run("hr", "a|\nb");
    expect(outcome.result.slice(0, outcome.cursor)).toBe("a\n---\n");
  });

  it("inserts the local time over the selection", () => {
    const { result } = run("insertDateTime", "at [old] end");
    expect(result).toMatch(/^at \d{4}-\d\d-\d\d \d\d:\d\d:\d\d end$/);
  });

  it("formats times with two-digit fields", () => {
    expect(formatDateTime(new Date(2026, 0, 31, 8, 5, 9))).toBe("2026-01-31 08:05:09");
  });

  it("keeps the selection on the same text after a prefix is removed", () => {
    const outcome = run("bulletList", "- a\n- [b]");
    expect(outcome.result).toBe("- a\nb");
    expect(outcome.selected).toBe("b");
  });

  it("has every action once, in four groups", () => {
    expect(FORMAT_GROUPS.map((group) => group.length)).toEqual([3, 4, 5, 6]);
    expect(new Set(FORMAT_GROUPS.flat().map((action) => action.name)).size).toBe(18);
  });
});
