// @vitest-environment node
import { describe, expect, it } from "vitest";
import { frontMatterValueText, parseFrontMatter, splitFrontMatter } from "./frontMatter";

describe("splitFrontMatter", () => {
  it.each([
    ["LF block", "---\ntitle: a\n---\n\n# Body", "---\ntitle: a\n---\n\n", "# Body"],
    ["CRLF block with trailing blanks on the delimiters", "--- \r\ntitle: a\r\n---\t\r\n# Body", "--- \r\ntitle: a\r\n---\t\r\n", "# Body"],
    ["byte-order mark", "\uFEFF---\na: 1\n---\nBody", "\uFEFF---\na: 1\n---\n", "Body"],
    ["empty block", "---\n---\nBody", "---\n---\n", "Body"],
    ["block closing at the end", "---\na: 1\n---", "---\na: 1\n---", ""],
    ["no block", "# Title\n---\n", "", "# Title\n---\n"],
    ["not at the very start", "\n---\na: 1\n---\n", "", "\n---\na: 1\n---\n"],
    ["unclosed block", "---\na: 1\nBody", "", "---\na: 1\nBody"],
    ["closing line with text after the dashes", "---\na: 1\n---x\nBody", "", "---\na: 1\n---x\nBody"],
  ])("%s", (_name, text, raw, body) => {
    expect(splitFrontMatter(text)).toEqual({ raw, body });
  });
});

describe("parseFrontMatter", () => {
  const dataOf = (block: string) => parseFrontMatter(`---\n${block}\n---\nBody`).data;

  it.each([
    ["inline list with a quoted comma", 'tags: [a, "b, c"]', { tags: ["a", "b, c"] }],
    ["inline list items become text, null as nothing, empty items dropped", "list: [1, true, , ~, 'x']", { list: ["1", "true", "", "x"] }],
    ["leading zeros read as an integer", "code: 007", { code: 7 }],
    ["negative and decimal numbers", "a: -3\nb: .5\nc: -1.25", { a: -3, b: 0.5, c: -1.25 }],
    ["booleans, null and tilde", "a: true\nb: false\nc: null\nd: ~", { a: true, b: false, c: null, d: null }],
    ["quotes removed, other text kept", "a: \"007\"\nb: 'x y'\nc: 1.2.3\nd: http://h/x", { a: "007", b: "x y", c: "1.2.3", d: "http://h/x" }],
    ["empty value then hyphen lines", "tags:\n  - one\n  - 2\n- three", { tags: ["one", "2", "three"] }],
    ["hyphen lines replace a scalar", "a: x\n- y", { a: ["y"] }],
    ["hyphen lines before any key are ignored", "- lost\na: 1", { a: 1 }],
    ["comments, blank lines and other lines skipped", "# note\n\na: 1\n  # indented comment\n!!weird line", { a: 1 }],
    ["keys with spaces, points and hyphens", "my key.v-2 : yes", { "my key.v-2": "yes" }],
    ["a key repeated keeps the last value", "a: 1\na: 2", { a: 2 }],
  ])("%s", (_name, block, data) => {
    expect(dataOf(block)).toEqual(data);
  });

  it("reads CRLF blocks and answers the body", () => {
    expect(parseFrontMatter("\uFEFF---\r\ntags:\r\n - a\r\n---\r\n\r\n# Body")).toEqual({ data: { tags: ["a"] }, body: "# Body" });
  });

  it("answers no data without a block", () => {
    expect(parseFrontMatter("# Just text")).toEqual({ data: {}, body: "# Just text" });
  });

  it.each([
    [["a", "b, c"], "a, b, c"],
    [null, ""],
    [7, "7"],
    [false, "false"],
  ] as const)("shows %j as %j", (value, text) => {
    expect(frontMatterValueText(value as never)).toBe(text);
  });
});
