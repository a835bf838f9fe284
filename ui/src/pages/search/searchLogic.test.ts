// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { SearchResult } from "../../lib/commands/search";
import { highlightSegments } from "./highlight";
import { optionForField, optionsForScope, parseSearchInput } from "./searchInput";
import { searchNotices, type SearchNoticeInput } from "./searchNotices";

describe("parseSearchInput", () => {
  it.each([
    ["Tag : alpha", "markdown", "tag", "alpha"],
    ["  section:  安装 步骤 ", "markdown", "section", "安装 步骤"],
    ["FILE:readme", "markdown", "file", "readme"],
    ["title: alpha", "markdown", "line", "title: alpha"],
    ["知识库", "markdown", "line", "知识库"],
    ["tag:", "markdown", "tag", ""],
    ["http://host/a", "markdown", "line", "http://host/a"],
    ["tag:x", "mindmap", "file", "tag:x"],
    ["path: maps/plan", "mindmap", "path", "maps/plan"],
    ["plan", "mindmap", "file", "plan"],
  ] as const)("%j in %s searches %s for %j", (input, scope, field, keyword) => {
    expect(parseSearchInput(input, scope)).toEqual({ field, keyword });
  });

  it("offers only the fields a scope allows, in table order, and falls back to path", () => {
    expect(optionsForScope("markdown").map((option) => option.prefix)).toEqual(["path:", "file:", "tag:", "line:", "section:"]);
    expect(optionsForScope("mindmap").map((option) => option.field)).toEqual(["path", "file"]);
    expect(optionForField("title").field).toBe("path");
  });
});

describe("highlightSegments", () => {
  const marked = (text: string, keyword: string) =>
    highlightSegments(text, keyword).map((segment) => (segment.hit ? `[${segment.text}]` : segment.text)).join("");

  it.each([
    ["Alpha and alpha", "alpha", "[Alpha] and [alpha]"],
    ["知识库与知识图谱", "知识", "[知识]库与[知识]图谱"],
    ["a+b (c)", "a+b (c)", "[a+b] [(c)]"],
    ["abc", "ab abc", "[ab]c"],
    ["text", "   ", "text"],
    ["<b>x</b>", "b", "<[b]>x</[b]>"],
  ])("%j with %j gives %j", (text, keyword, expected) => {
    expect(marked(text, keyword)).toBe(expected);
  });

  it("keeps an empty text as one plain piece", () => {
    expect(highlightSegments("", "alpha")).toEqual([{ text: "", hit: false }]);
  });
});

describe("searchNotices", () => {
  const result = (change: Partial<SearchResult>): SearchResult => ({
    field: "line",
    hits: [],
    truncated: false,
    skipped: 0,
    earlyStopped: false,
    timedOut: false,
    ...change,
  });
  const hit = { path: "/v/a.md", relativePath: "a.md", name: "a.md", matches: [] };
  const kinds = (input: Partial<SearchNoticeInput>) =>
    searchNotices({ running: false, result: null, error: null, rebuilding: false, ...input }).map((notice) => notice.kind);

  it.each([
    ["no search yet", {}, []],
    ["running with an old result", { running: true, result: result({ hits: [hit] }) }, ["running"]],
    ["an error hides the result's notices", { running: true, error: "失败", result: result({ timedOut: true }) }, ["running", "error"]],
    ["empty", { result: result({}) }, ["empty"]],
    ["empty while running is not reported", { running: true, result: result({}) }, ["running"]],
    ["timed out, also truncated", { result: result({ hits: [hit], timedOut: true, truncated: true }) }, ["timeout"]],
    ["timed out and stopped early with hits", { result: result({ hits: [hit], timedOut: true, earlyStopped: true }) }, ["timeout", "truncated"]],
    ["truncated", { result: result({ hits: [hit], truncated: true }) }, ["truncated"]],
    ["stopped early with hits", { result: result({ hits: [hit], earlyStopped: true }) }, ["truncated"]],
    ["stopped early without hits", { result: result({ earlyStopped: true }) }, ["empty"]],
    ["skipped files last", { result: result({ hits: [hit], truncated: true, skipped: 3 }) }, ["truncated", "skipped"]],
    ["everything at once", { result: result({ timedOut: true, earlyStopped: true, skipped: 1 }) }, ["empty", "timeout", "skipped"]],
  ] as const)("%s", (_name, input, expected) => {
    expect(kinds(input)).toEqual(expected);
  });

  it("carries the rebuild flag and the skipped count", () => {
    const notices = searchNotices({ running: true, result: result({ skipped: 2 }), error: null, rebuilding: true });
    expect(notices).toEqual([{ kind: "running", rebuilding: true }, { kind: "skipped", count: 2 }]);
  });
});
