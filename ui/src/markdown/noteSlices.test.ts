import { describe, expect, it } from "vitest";
import { parsedRenderedHtml } from "../testing/renderedMarkup";
import { sliceNote, sliceNoteStart, type SliceLimits } from "./noteSlices";
import { renderedOutline } from "./outline";
import { renderMarkdownHtml } from "./render";

// Cut wherever a cut is allowed at all.
const EVERY_BLOCK: SliceLimits = { minRows: 1, maxRows: 1 };

const htmlOf = (markdown: string, limits = EVERY_BLOCK) => sliceNote(markdown, undefined, limits).map((slice) => slice.html());

// Every kind of block, and what the whole note decides for each part: a link reference defined at
// the end, numbered heading ids, lists loose and tight, nested blocks.
const NOTES: Record<string, string> = {
  headingsAndReferences: "# Intro\n\nSee [the end][end].\n\n## Intro\n\ntext\n\n# Intro\n\n[end]: https://example.org/end \"End\"",
  lists: "- loose\n\n  second paragraph\n\n- two\n\n1. one\n2. two\n   - nested\n\n- [ ] open\n- [x] done\n\n3. three",
  quotesAndRules: "> quoted\n>\n> - in a list\n\n***\n\nafter the rule\n\n> another",
  fences: "```js\nconst a = 1;\n```\n\n```mermaid\ngraph TD\n  A --> B\n```\n\n```tex\n\\frac{a}{b}\n```\n\n    indented",
  formulas: "Inline $x^2$ and\n\n$$\n\\sum_i i\n$$\n\n\\begin{equation}\nx = 1\n\\end{equation}\n\nafter",
  tablesAndLinks: "| a | b |\n| - | - |\n| [[w|alias]] | https://example.org |\n\n[rel](./x.md) ![img](i.png) <https://auto.example>",
  setextAndBreaks: "Title\n=====\n\nline one\nline two\n\nSub\n---\n\ntext",
};

describe("sliceNote", () => {
  it.each(Object.entries(NOTES))("cuts %s into slices whose HTML, joined, is the note's", (_name, note) => {
    const slices = htmlOf(note);
    expect(slices.length).toBeGreaterThan(1);
    expect(slices.join("")).toBe(renderMarkdownHtml(note));
  });

  it("never cuts between a heading or a rule and the block after it, which the typography styles by them", () => {
    const slices = htmlOf("# A\n\nfirst\n\n---\n\nafter the rule\n\n## B\n\nsecond");
    expect(slices).toHaveLength(3);
    expect(slices[0]).toMatch(/^<h1[^>]*>A<\/h1>\n<p>first<\/p>\n$/);
    expect(slices[1]).toBe("<hr>\n<p>after the rule</p>\n");
    expect(slices[2]).toMatch(/^<h2[^>]*>B<\/h2>\n<p>second<\/p>\n$/);
  });

  it("keeps raw HTML elements whole in one slice, sanitises each slice, and cuts again once they are closed", () => {
    const note = '# A\n\n<div align="center" onclick="x()">\n\n**centred**\n\n<details>\n\ninner\n\n</details>\n\n</div>\n\nafter\n\n<br>\n\nlast';
    const slices = htmlOf(note);
    expect(slices.findIndex((html) => html.includes("<div"))).toBe(slices.findIndex((html) => html.includes("</div>")));
    expect(slices.at(-1)).toBe("<p>last</p>\n");
    expect(slices.join("")).not.toContain("onclick");
    expect(parsedRenderedHtml(slices.join(""))).toBe(parsedRenderedHtml(renderMarkdownHtml(note)));
  });

  it("ends a slice before a heading once it has the least rows, before any block at the most", () => {
    const section = (n: number) => `## Section ${n}\n\n${Array.from({ length: 6 }, (_, p) => `paragraph ${n}.${p}`).join("\n\n")}\n\n`;
    const note = Array.from({ length: 6 }, (_, n) => section(n)).join("") + Array.from({ length: 40 }, (_, p) => `tail ${p}`).join("\n\n");
    const slices = sliceNote(note, undefined, { minRows: 20, maxRows: 30 });
    const firstHeadings = slices.map((slice) => slice.headingIds[0] ?? null);
    // A section spans 14 short lines: a slice takes two before it may end at the next heading. The
    // tail has none: the slice that reaches it, and every one after, ends at the most rows.
    expect(firstHeadings.slice(0, 3)).toEqual(["section-0", "section-2", "section-4"]);
    expect(slices.slice(0, 3).map((slice) => slice.rows)).toEqual([28, 28, 30]);
    expect(slices.slice(3).every((slice) => slice.rows <= 30 && slice.headingIds.length === 0)).toBe(true);
    expect(slices.reduce((rows, slice) => rows + slice.rows, 0)).toBe(note.split("\n").length);
  });

  it("counts a long line as a row for every 80 characters", () => {
    const long = "word ".repeat(48);
    const slices = sliceNote(`${long}\n\n${long}\n\nshort\n\n${long}`, undefined, { minRows: 1, maxRows: 4 });
    // 240 characters make three rows, and each blank line one.
    expect(slices.map((slice) => slice.rows)).toEqual([4, 4, 5]);
  });

  it("lists the ids of each slice's headings and keeps them for the outline of the same text", () => {
    const note = NOTES.headingsAndReferences;
    expect(sliceNote(note, undefined, EVERY_BLOCK).map((slice) => slice.headingIds)).toEqual([["intro"], ["intro-1"], ["intro-2"]]);
    expect(renderedOutline(note)?.map((entry) => entry.slug)).toEqual(["intro", "intro-1", "intro-2"]);
  });

  it("slices a long note's start alone for its first screen: the whole note's first slices, up to the block the start cuts through", () => {
    const parts = (count: number) => Array.from({ length: count }, (_, n) => `## Part ${n}\n\n${"word ".repeat(60)}${n}\n\n`).join("");
    const note = parts(400);
    const start = sliceNoteStart(note, undefined, EVERY_BLOCK)!;
    const whole = htmlOf(note);
    expect(start.length).toBeGreaterThan(10);
    expect(whole.length).toBeGreaterThan(start.length * 4);
    expect(start.map((slice) => slice.html())).toEqual(whole.slice(0, start.length));
    // A code block longer than the start leaves it less than two slices: the note is sliced whole.
    expect(sliceNoteStart(`# Title\n\n\`\`\`\n${"code line\n".repeat(3000)}\`\`\`\n\n${parts(300)}`, undefined, EVERY_BLOCK)).toBeNull();
  });

  it("slices a short note whole at once", () => {
    expect(sliceNoteStart(NOTES.lists)).toBeNull();
  });

  it("gives a note without blocks no slice", () => {
    expect(sliceNote("")).toEqual([]);
    expect(sliceNote("\n\n")).toEqual([]);
  });
});
