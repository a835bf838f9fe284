import { afterEach, describe, expect, it } from "vitest";
import { installFakeShell, type FakeShell } from "../testing/fakeShell";
import { createRepositoryAdapter, MISSING_ROOT_MESSAGE } from "./adapters";
import { fallbackRepository, isRepositoryUsable, legacyRepository, repositoryRootLabel } from "./repositories";
import { BROWSER_DEFAULT_CONFIG, type RepositoryView } from "../lib/commands/repositoryRecords";

let shell: FakeShell | undefined;
afterEach(() => shell?.remove());

const remote = (projectId: string | null, baseUrl = "http://h:8000"): RepositoryView => ({
  ...fallbackRepository("remote"),
  id: "r",
  remote: { ...fallbackRepository("remote").remote, baseUrl, projectId },
});
const local = (rootPath: string | null): RepositoryView => ({
  ...fallbackRepository("local"),
  id: "l",
  local: { rootPath, ignore: ["node_modules"] },
});

describe("repository questions", () => {
  it.each([
    ["local with root", local("/notes"), true, "/notes"],
    ["local with a blank root", local("  "), false, ""],
    ["remote with project", remote(" p1 "), true, "http://h:8000 · p1"],
    ["remote with a blank project", remote(" "), false, "http://h:8000"],
    ["remote without address", remote("p1", " "), false, "  · p1"],
  ])("%s", (_case, repository, usable, label) => {
    expect(isRepositoryUsable(repository)).toBe(usable);
    expect(repositoryRootLabel(repository)).toBe(label);
  });

  it("describes the single data-source settings as a repository", () => {
    expect(legacyRepository(null)).toBeNull();
    expect(legacyRepository(BROWSER_DEFAULT_CONFIG)).toMatchObject({ id: "legacy:local", name: "本地仓库", kind: "local" });
    expect(legacyRepository({ ...BROWSER_DEFAULT_CONFIG, mode: "online" })).toMatchObject({ id: "legacy:remote", name: "远程仓库", kind: "remote" });
  });
});

describe("adapters", () => {
  it("refuse to list or analyse a local repository without root, before any call", async () => {
    shell = installFakeShell();
    const adapter = createRepositoryAdapter(local(" "));
    await expect(adapter.listFiles()).rejects.toThrow(MISSING_ROOT_MESSAGE);
    await expect(adapter.graph(false)).rejects.toThrow(MISSING_ROOT_MESSAGE);
    expect(shell.calls).toEqual([]);
  });

  it("list a local repository under its trimmed root with its ignore list and no limit", async () => {
    shell = installFakeShell({ list_km_files: () => ({ root: "/n", truncated: true, total: 9, entries: [] }) });
    expect(await createRepositoryAdapter(local(" /n ")).listKmFiles()).toEqual({ entries: [], truncated: true, total: 9 });
    expect(shell.calls).toEqual([{ name: "list_km_files", args: { root: "/n", ignore: ["node_modules"] } }]);
  });

  it.each([
    ["plain text", "hello", 5],
    ["an accented letter", "héllo", 6],
    ["Chinese", "笔记", 6],
    ["a character beyond the basic plane", "a😀", 5],
  ])("answer a remote write of %s with the path's last segment, its size in UTF-8 bytes and pendingCleared", async (_case, text, bytes) => {
    shell = installFakeShell({ remote_write_file: () => ({ path: "a/b.md", size: 99, saved_at: "s", rev: 1 }) });
    expect(await createRepositoryAdapter(remote("p")).writeDoc("a/b.md", text)).toEqual({
      path: "a/b.md",
      name: "b.md",
      size: bytes,
      savedAt: "s",
      pendingCleared: true,
    });
  });

  it.each([
    [null, "知识图谱数据格式异常：响应不是 JSON 对象"],
    [[], "知识图谱数据格式异常：响应不是 JSON 对象"],
    [{ graph: {} }, "知识图谱数据格式异常：缺少 files 数组"],
    [{ files: [], graph: [] }, "知识图谱数据格式异常：缺少 graph 对象"],
  ])("refuse the remote graph reply %j", async (reply, message) => {
    shell = installFakeShell({ remote_knowledge_graph: () => reply });
    await expect(createRepositoryAdapter(remote("p")).graph(true)).rejects.toThrow(message);
    expect(shell.calls[0].args).toEqual({ refresh: true });
  });
});
