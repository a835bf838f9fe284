// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { FileEntry } from "../../lib/commands/files";
import { viewerTargetOf } from "./viewerTarget";

const entry = (path: string, relativePath: string): FileEntry => ({ name: path.split("/").pop() ?? path, path, relativePath, size: 1, modifiedAt: null });

describe("viewerTargetOf", () => {
  it.each([
    ["a local note opens by its full path", "/vault/notes/a.md", "local", "/vault", [], { path: "/vault/notes/a.md", source: "local" }],
    ["a remote note loses the shown root", "http://h · p/notes/a.md", "remote", "http://h · p/", [], { path: "notes/a.md", source: "remote" }],
    ["a remote note without root loses one leading slash", "/notes/a.md", "remote", "remote-root", [], { path: "notes/a.md", source: "remote" }],
    ["a listed remote file gives its own path", "/notes/a.md", "remote", "", [entry("docs/notes/a.md", "notes/a.md")], { path: "docs/notes/a.md", source: "remote" }],
  ] as const)("%s", (_name, nodePath, kind, root, files, expected) => {
    expect(viewerTargetOf(nodePath, kind, root, [...files])).toEqual(expected);
  });
});
