// @vitest-environment node
import { describe, expect, it } from "vitest";
import { normalizeVaultAnalysis, normalizeVaultAnalysisInSlices } from "./vaultAnalysis";

describe("normalizeVaultAnalysis", () => {
  it.each([
    ["null", null, "知识图谱数据格式异常：响应不是 JSON 对象"],
    ["an array", [], "知识图谱数据格式异常：响应不是 JSON 对象"],
    ["a reply without files", { graph: {} }, "知识图谱数据格式异常：缺少 files 数组"],
    ["files that are an object", { files: {}, graph: {} }, "知识图谱数据格式异常：缺少 files 数组"],
    ["a reply without graph", { files: [] }, "知识图谱数据格式异常：缺少 graph 对象"],
    ["a graph that is a list", { files: [], graph: [] }, "知识图谱数据格式异常：缺少 graph 对象"],
  ])("refuses %s", (_name, reply, message) => {
    expect(() => normalizeVaultAnalysis(reply)).toThrow(message);
  });

  it("fills defaults and coerces what a service may send wrongly", () => {
    const analysis = normalizeVaultAnalysis({
      root: 7,
      options: { includeCodeBlocks: "yes", referenceLinks: 0, assetExtensions: ["png", 3] },
      files: [
        {
          path: "dir/Note.md",
          size: Number.NaN,
          tags: ["a", null, "b"],
          headings: [{ level: 2, text: "Intro" }],
          internalLinks: [{ raw: "[[x#]]", target: "x", anchor: "", kind: "markdown" }],
          frontMatter: [1, 2],
        },
        "not a note",
      ],
      graph: {
        edges: [{ source: "dir/Note.md", target: "x", kind: "MARKDOWN", resolved: "" }],
        outgoing: { "dir/Note.md": ["x", 1], bad: "x" },
        backlinks: null,
      },
    });
    expect(analysis.root).toBe("");
    expect(analysis.options).toEqual({ includeCodeBlocks: false, referenceLinks: true, assetExtensions: ["png"], excludedDirs: [] });
    expect(analysis.files[0]).toMatchObject({ name: "Note.md", title: "Note.md", size: 0, tags: ["a", "b"], frontMatter: {} });
    expect(analysis.files[0].headings[0]).toEqual({ level: 2, text: "Intro", slug: "Intro", line: 0 });
    expect(analysis.files[0].internalLinks[0]).toEqual({ raw: "[[x#]]", target: "x", label: "x", anchor: null, kind: "WIKI", line: 0 });
    expect(analysis.files[1]).toMatchObject({ path: "", name: "", title: "" });
    expect(analysis.graph).toEqual({
      edges: [{ source: "dir/Note.md", raw: "", target: "x", kind: "MARKDOWN", line: 0, resolved: null }],
      outgoing: { "dir/Note.md": ["x"], bad: [] },
      backlinks: {},
      brokenLinks: [],
      orphans: [],
    });
  });

  it.each([
    ["a stored analysis from before skipped notes were listed", {}, [], 0],
    [
      "skipped notes with their reasons",
      {
        summary: { skipped: 3 },
        skipped: [
          { path: "big.md", reason: "tooLarge", detail: "File too large" },
          { path: "odd.md", reason: "someNewReason" },
          "not a note",
        ],
      },
      [
        { path: "big.md", reason: "tooLarge", detail: "File too large" },
        { path: "odd.md", reason: "unreadable", detail: "" },
        { path: "", reason: "unreadable", detail: "" },
      ],
      3,
    ],
  ])("reads %s", (_name, extra, skipped, count) => {
    const analysis = normalizeVaultAnalysis({ files: [], graph: {}, ...extra });
    expect(analysis.skipped).toEqual(skipped);
    expect(analysis.summary.skipped).toBe(count);
  });

  it("keeps the fields in the order of the analysis record", () => {
    const analysis = normalizeVaultAnalysis({ files: [], graph: {} });
    expect(Object.keys(analysis)).toEqual(["root", "generatedAt", "options", "summary", "files", "graph", "skipped"]);
    expect(Object.keys(analysis.graph)).toEqual(["edges", "outgoing", "backlinks", "brokenLinks", "orphans"]);
  });

  it("reads a reply of many notes and links in slices as in one go, and refuses there what it refuses", async () => {
    const reply = {
      root: "/v",
      files: Array.from({ length: 1000 }, (_, index) => ({ path: `n${index}.md`, tags: [`t${index % 7}`], internalLinks: [{ target: `n${index + 1}` }] })),
      graph: { edges: Array.from({ length: 1500 }, (_, index) => ({ source: `n${index % 1000}.md`, target: `n${index}`, resolved: index < 1000 ? `n${index}.md` : "" })) },
    };
    const sliced = await normalizeVaultAnalysisInSlices(reply);
    expect(sliced).toEqual(normalizeVaultAnalysis(reply));
    expect(sliced.graph.edges[1499]).toMatchObject({ source: "n499.md", resolved: null });
    await expect(normalizeVaultAnalysisInSlices({ files: [] })).rejects.toThrow("知识图谱数据格式异常：缺少 graph 对象");
  });
});
