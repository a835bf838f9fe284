// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { FileEntry } from "../lib/commands/files";
import { menuActions, placeMenu } from "./contextMenu";
import { remapDirSet } from "./fileTreeStore";
import { pendingRemotePath } from "./remotePending";
import { joinRootPath, relativeToRoot } from "./repositoryPaths";
import { renameSelection } from "./TreeDialogs";
import { visibleRows } from "./visibleRows";
import { buildFileTree } from "./buildFileTree";

describe("remapDirSet", () => {
  it("moves the folder and the folders inside it, and nothing else", () => {
    const dirs = new Set(["a", "a/b", "a/b/c", "ab", "x/a"]);
    expect([...remapDirSet(dirs, "a", "z")]).toEqual(["z", "z/b", "z/b/c", "ab", "x/a"]);
    expect([...remapDirSet(dirs, "a/b", "a/q")]).toEqual(["a", "a/q", "a/q/c", "ab", "x/a"]);
  });

  it("leaves the set as it is for the root or an unchanged name", () => {
    const dirs = new Set(["a"]);
    expect(remapDirSet(dirs, "", "z")).toBe(dirs);
    expect(remapDirSet(dirs, "a", "a")).toBe(dirs);
  });
});

describe("pendingRemotePath", () => {
  const listed: FileEntry[] = [{ name: "Note.md", path: "sub/Note.md", relativePath: "sub/Note.md", size: 0, modifiedAt: null }];
  it.each([
    ["docs", "", "sub/Note", [], { ok: true, path: "sub/Note.md" }],
    ["docs", "", "SUB/note.MD", listed, { ok: false, errorKey: "fileTree.errors.duplicate" }],
    ["docs", "d/e", "x\\\\y.txt", [], { ok: true, path: "d/e/x/y.txt" }],
    ["docs", "", "a.markdown", [], { ok: true, path: "a.markdown" }],
    ["docs", "", "map.km", [], { ok: true, path: "map.km.md" }],
    ["km", "maps", "Plan", [], { ok: true, path: "maps/Plan.km" }],
    ["km", "", "Plan.KM", [], { ok: true, path: "Plan.KM" }],
    ["docs", "", "../up", [], { ok: false, errorKey: "fileTree.errors.outsideRoot" }],
    ["docs", "sub", "a\\..\\..\\x", [], { ok: false, errorKey: "fileTree.errors.outsideRoot" }],
    ["docs", "", "C:\\notes\\x", [], { ok: false, errorKey: "fileTree.errors.outsideRoot" }],
    ["docs", "", "/abs/x", [], { ok: true, path: "abs/x.md" }],
    ["docs", "", "/\\//", [], { ok: false, errorKey: "fileTree.errors.enterFileName" }],
  ] as const)("%s tree, folder %j, name %j", (tree, dir, typed, existing, result) => {
    expect(pendingRemotePath(tree, dir, typed, [...existing])).toEqual(result);
  });
});

describe("repository paths", () => {
  it.each([
    ["/vault", "sub/x.md", "/vault/sub/x.md"],
    [" /vault// ", "/sub//x.md", "/vault/sub/x.md"],
    ["C:\\vault\\", "sub/x.md", "C:\\vault\\sub\\x.md"],
    ["/vault", "", "/vault"],
  ])("joins %j and %j", (root, relative, joined) => {
    expect(joinRootPath(root, relative)).toBe(joined);
  });

  it.each([
    ["/vault", "/vault/sub/x.md", "sub/x.md"],
    ["/vault/", "/vault", ""],
    ["/vault", "/vaulted/x.md", ""],
    ["/vault", "/elsewhere/x.md", ""],
    ["C:\\vault", "C:\\vault\\sub\\x.md", "sub/x.md"],
  ])("finds %j below %j", (root, path, relative) => {
    expect(relativeToRoot(root, path)).toBe(relative);
  });
});

describe("context menu", () => {
  it.each([
    ["file", true, "local", ["rename", "delete"]],
    ["file", true, "remote", ["open"]],
    ["file", false, "local", ["rename", "delete"]],
    ["file", false, "remote", ["open"]],
    ["root", true, "local", ["create"]],
    ["root", false, "remote", ["create"]],
    ["folder", true, "local", ["create", "rename"]],
    ["folder", true, "remote", ["create"]],
    ["folder", false, "local", ["create"]],
    ["folder", false, "remote", ["create"]],
  ] as const)("%s of the %s tree in a %s repository", (target, docs, kind, actions) => {
    expect(menuActions(target, docs, kind)).toEqual(actions);
  });

  it("opens at the pointer and keeps 8 px from every edge", () => {
    const viewport = { width: 800, height: 600 };
    expect(placeMenu({ x: 100, y: 100 }, 2, viewport)).toEqual({ left: 100, top: 100 });
    // Two items: 2 × 34 + 8 = 76 px tall; 180 px wide.
    expect(placeMenu({ x: 790, y: 590 }, 2, viewport)).toEqual({ left: 800 - 180 - 8, top: 600 - 76 - 8 });
    expect(placeMenu({ x: 2, y: 3 }, 1, viewport)).toEqual({ left: 8, top: 8 });
  });
});

describe("renameSelection", () => {
  it.each([
    ["note.md", [0, 4]],
    ["a.b.md", [0, 3]],
    [".hidden", [0, 7]],
    ["folder", [0, 6]],
  ] as const)("selects the stem of %j", (name, range) => {
    expect(renameSelection(name)).toEqual(range);
  });
});

describe("visible rows", () => {
  const entries = ["a/b/x.md", "a/y.md", "z.md"].map((relativePath) => ({
    name: relativePath,
    path: relativePath,
    relativePath,
    size: 0,
    modifiedAt: null,
  }));
  const root = buildFileTree(entries, "nameAsc", "r");
  it("shows a folder's children only while it is expanded", () => {
    const names = (expanded: string[]) => visibleRows(root, new Set(expanded)).map((row) => `${row.depth}:${row.node.name}`);
    expect(names([])).toEqual(["0:a", "0:z.md"]);
    expect(names(["a"])).toEqual(["0:a", "1:b", "1:y.md", "0:z.md"]);
    expect(names(["a/b"])).toEqual(["0:a", "0:z.md"]);
    expect(names(["a", "a/b"])).toEqual(["0:a", "1:b", "2:x.md", "1:y.md", "0:z.md"]);
  });
});
