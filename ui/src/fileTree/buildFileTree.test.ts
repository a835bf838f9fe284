// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { FileEntry } from "../lib/commands/files";
import { allFolders, buildFileTree, folderPrefixes, type SortMode, type TreeNode } from "./buildFileTree";

const entry = (relativePath: string, modifiedAt: string | null = null): FileEntry => ({
  name: relativePath.split("/").pop() ?? relativePath,
  path: `/vault/${relativePath}`,
  relativePath,
  size: 1,
  modifiedAt,
});

/** The tree as nested names; folders end in "/". */
function shape(node: TreeNode): unknown[] {
  return node.children.map((child) => (child.file ? child.name : { [`${child.name}/`]: shape(child) }));
}

describe("buildFileTree", () => {
  it("nests folders first, in the order the listing first names them, then files", () => {
    const root = buildFileTree([entry("a/y.md"), entry("a/b/x.md"), entry("top.md"), entry("c/z.md")], "nameAsc", "文件列表");
    expect(root).toMatchObject({ name: "文件列表", relPath: "" });
    expect(shape(root)).toEqual([{ "a/": [{ "b/": ["x.md"] }, "y.md"] }, { "c/": ["z.md"] }, "top.md"]);
    expect(root.children[0]?.children[0]).toMatchObject({ name: "b", relPath: "a/b" });
  });

  it("skips entries without parts, drops empty parts and keeps a repeated file once", () => {
    const odd = { ...entry(""), relativePath: "", path: "" };
    const root = buildFileTree([odd, entry("a//b.md"), entry("a//b.md")], "nameAsc", "r");
    expect(shape(root)).toEqual([{ "a/": ["b.md"] }]);
  });

  const times = [
    entry("n10.md", "2026-01-03 00:00:00 UTC"),
    entry("n2.md", "2026-01-01 00:00:00 UTC"),
    entry("b.md", "2026-01-02 00:00:00 UTC"),
    entry("a.md", "2026-01-02 00:00:00 UTC"),
    entry("none.md", null),
    entry("bad.md", "not a time"),
    entry("c.md", "2026-01-01 00:00:00 UTC"),
  ];
  it.each<[SortMode, string[]]>([
    ["nameAsc", ["a.md", "b.md", "bad.md", "c.md", "n2.md", "n10.md", "none.md"]],
    ["nameDesc", ["none.md", "n10.md", "n2.md", "c.md", "bad.md", "b.md", "a.md"]],
    ["timeDesc", ["n10.md", "a.md", "b.md", "c.md", "n2.md", "bad.md", "none.md"]],
    ["timeAsc", ["bad.md", "none.md", "c.md", "n2.md", "a.md", "b.md", "n10.md"]],
  ])("orders files by %s", (mode, names) => {
    expect(shape(buildFileTree(times, mode, "r"))).toEqual(names);
  });

  it("orders Chinese names by their reading, not by code point", () => {
    // 北 (bei) comes before 安 (an) by code point; the collation puts 安 first.
    expect(shape(buildFileTree([entry("北京.md"), entry("安徽.md")], "nameAsc", "r"))).toEqual(["安徽.md", "北京.md"]);
  });

  it("sorts the files inside every folder, leaving folders in listing order", () => {
    const root = buildFileTree([entry("z/2.md"), entry("z/10.md"), entry("a/1.md")], "nameDesc", "r");
    expect(shape(root)).toEqual([{ "z/": ["10.md", "2.md"] }, { "a/": ["1.md"] }]);
  });
});

describe("folders", () => {
  it("names every folder above a file, and each folder of a listing once", () => {
    expect(folderPrefixes("a/b/x.md")).toEqual(["a", "a/b"]);
    expect(folderPrefixes("x.md")).toEqual([]);
    expect(allFolders([entry("a/b/x.md"), entry("a/y.md"), entry("c/d/e/f.md")])).toEqual(["a", "a/b", "c", "c/d", "c/d/e"]);
  });
});
