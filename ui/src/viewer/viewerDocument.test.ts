import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeShell, type FakeShell } from "../testing/fakeShell";
import { loadViewerDocument, MISSING_PATH_MESSAGE, readViewerQuery } from "./viewerDocument";

const note = (path: string) => ({ path, name: path.split("/").pop(), content: `# ${path}`, size: 1, modified_at: null });
const repository = (id: string, kind: "local" | "remote") => ({
  id,
  name: id,
  kind,
  local: { root_path: "/vault", ignore: [] },
  remote: { base_url: "http://127.0.0.1:9", project_id: "p", timeout_ms: 1000, verify_tls: true, has_token: false, token_hint: null },
  proxy: { enabled: false, url: null, bypass_local: true },
  created_at: "c",
  updated_at: "u",
});

describe("readViewerQuery", () => {
  it.each([
    ["?path=%2Fv%2Fa.md&src=remote&repo=r1", { path: "/v/a.md", source: "remote", repositoryId: "r1" }],
    ["?path=a.md&src=other", { path: "a.md", source: "local", repositoryId: null }],
    ["?src=local&repo=", { path: null, source: "local", repositoryId: null }],
  ])("reads %s", (search, query) => {
    expect(readViewerQuery(search)).toEqual(query);
  });
});

describe("loadViewerDocument", () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell({
      list_repositories: () => ({ repositories: [repository("r1", "local"), repository("r2", "remote")], active_id: "r1" }),
      read_document: ({ path }) => note(String(path)),
      remote_read_file: ({ path }) => note(String(path)),
    });
  });
  afterEach(() => shell.remove());

  const readCommands = () => shell.calls.map((call) => call.name).filter((name) => name !== "list_repositories");

  it.each([
    [{ path: "/vault/a.md", source: "local", repositoryId: "r1" }, "read_document"],
    [{ path: "notes/b.md", source: "local", repositoryId: "r2" }, "remote_read_file"],
    [{ path: "notes/c.md", source: "remote", repositoryId: null }, "remote_read_file"],
    [{ path: "/vault/d.md", source: "local", repositoryId: null }, "read_document"],
  ] as const)("reads %o through %s", async (query, command) => {
    const state = await loadViewerDocument(query);
    expect(state).toMatchObject({ status: "ready", name: query.path.split("/").pop(), content: `# ${query.path}`, path: query.path });
    expect(readCommands()).toEqual([command]);
  });

  it.each([
    [{ path: null, source: "local", repositoryId: null }, MISSING_PATH_MESSAGE],
    [{ path: "a.md", source: "local", repositoryId: "gone" }, "文档所属仓库不存在或已被删除"],
  ] as const)("ends in the error state for %o", async (query, message) => {
    expect(await loadViewerDocument(query)).toEqual({ status: "error", message });
    expect(readCommands()).toEqual([]);
  });

  it("shows a refused read's text", async () => {
    shell.handle("read_document", () => {
      throw "读取文件失败（/vault/x.md）：No such file or directory";
    });
    expect(await loadViewerDocument({ path: "/vault/x.md", source: "local", repositoryId: null })).toEqual({
      status: "error",
      message: "读取文件失败（/vault/x.md）：No such file or directory",
    });
  });
});
