import { afterEach, describe, expect, it } from "vitest";
import { installFakeShell, type FakeShell } from "../testing/fakeShell";
import { AppError, errorMessage, invokeCommand, invokeCommandOffThread, isDesktopShell, toAppError } from "./invoke";
import { listKmFiles, listMarkdownFiles, renamePath, createDocument } from "./commands/files";
import { ping } from "./commands/app";
import { listOfflineDrafts, remoteListFiles, remoteWriteFile, RemoteWriteError } from "./commands/remote";
import { createRepository, listRepositories } from "./commands/repositories";

let shell: FakeShell | undefined;
afterEach(() => shell?.remove());

const argsOf = (name: string) => shell!.calls.filter((call) => call.name === name).map((call) => call.args);

describe("toAppError", () => {
  it.each([
    ["a text, as the back end sends it", "参数不合法：仓库名称不能为空", "参数不合法：仓库名称不能为空"],
    ["an error object", new TypeError("boom"), "boom"],
    ["a number", 42, "调用 ping 失败：42"],
    ["a plain object", { code: 1 }, "调用 ping 失败：[object Object]"],
    ["undefined", undefined, "调用 ping 失败：undefined"],
  ])("turns %s into an AppError", (_case, thrown, message) => {
    const error = toAppError("ping", thrown);
    expect(error).toBeInstanceOf(AppError);
    expect(error).toBeInstanceOf(Error);
    expect(error.name).toBe("AppError");
    expect(error.command).toBe("ping");
    expect(error.message).toBe(message);
  });

  it("passes an AppError through unchanged, keeping its own command", () => {
    const original = new AppError("list_repositories", "x");
    expect(toAppError("ping", original)).toBe(original);
    expect(original.command).toBe("list_repositories");
  });

  it("gives texts for errors and other values", () => {
    expect(errorMessage(new AppError("ping", "m"))).toBe("m");
    expect(errorMessage("plain")).toBe("plain");
    expect(errorMessage(null)).toBe("null");
  });
});

describe("invokeCommandOffThread", () => {
  it("returns the reply as invokeCommand does and rejects with the back end's exact text", async () => {
    shell = installFakeShell({
      analyze_vault_cached: ({ root }) => ({ root, notes: [{ path: "笔记.md" }] }),
      remote_knowledge_graph: () => {
        throw "内部错误：远程请求失败（500）";
      },
    });
    expect(await invokeCommandOffThread("analyze_vault_cached", { root: "/v" })).toEqual({ root: "/v", notes: [{ path: "笔记.md" }] });
    await expect(invokeCommandOffThread("remote_knowledge_graph")).rejects.toMatchObject({
      name: "AppError",
      command: "remote_knowledge_graph",
      message: "内部错误：远程请求失败（500）",
    });
  });
});

describe("invokeCommand", () => {
  it("returns the reply unchanged and rejects with the back end's exact text", async () => {
    shell = installFakeShell({
      ping: () => ({ message: "pong", received_at: "t" }),
      create_repository: () => {
        throw "参数不合法：仓库名称不能为空";
      },
    });
    expect(await invokeCommand("ping")).toEqual({ message: "pong", received_at: "t" });
    expect(argsOf("ping")).toEqual([{}]);
    await expect(invokeCommand("create_repository", { input: {} })).rejects.toMatchObject({
      name: "AppError",
      command: "create_repository",
      message: "参数不合法：仓库名称不能为空",
    });
  });

  it("fails with an AppError in a plain browser instead of hanging", async () => {
    expect(isDesktopShell()).toBe(false);
    const failure = await invokeCommand("ping").catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(AppError);
    expect((failure as AppError).command).toBe("ping");
    await expect(listRepositories()).rejects.toBeInstanceOf(AppError);
  });
});

describe("typed wrappers", () => {
  const listing = { root: "/r", truncated: false, total: 1, entries: [{ name: "a.md", path: "/r/a.md", relative_path: "a.md", size: 3, modified_at: "m", extra: 1 }] };

  it("sends the keys each command reads, with their defaults", async () => {
    shell = installFakeShell({
      list_markdown_files: () => listing,
      list_km_files: () => listing,
      remote_list_files: () => [],
      rename_path: () => ({ path: "/r/b.md", name: "b.md", is_dir: false }),
      create_document: () => ({ path: "/r/n.md", name: "n.md", content: "", size: 0, modified_at: "m" }),
      list_offline_drafts: () => [],
    });
    await listMarkdownFiles("/r", [".git"]);
    await listKmFiles("/r", [], 5);
    await remoteListFiles();
    await renamePath("/r/a.md", "b");
    await createDocument("/r", "n");
    await listOfflineDrafts(null);
    expect(argsOf("list_markdown_files")).toEqual([{ root: "/r", ignore: [".git"] }]);
    expect("limit" in argsOf("list_markdown_files")[0]).toBe(false);
    expect(argsOf("list_km_files")).toEqual([{ root: "/r", ignore: [], limit: 5 }]);
    expect(argsOf("remote_list_files")).toEqual([{ root: null, recursive: true, limit: null }]);
    expect(argsOf("rename_path")).toEqual([{ path: "/r/a.md", newName: "b", kind: "markdown" }]);
    expect(argsOf("create_document")).toEqual([{ dir: "/r", name: "n", kind: "markdown", content: "" }]);
    expect(argsOf("list_offline_drafts")).toEqual([{ projectId: null }]);
  });

  it("maps replies field by field to camelCase and drops fields it does not name", async () => {
    shell = installFakeShell({
      list_markdown_files: () => listing,
      ping: () => ({ message: "pong", received_at: "2026-01-31 08:05:09 UTC", extra: true }),
      remote_list_files: () => [
        { name: "a.md", path: "docs/a.md", size: 1, modified_at: "m" },
        { name: "b.md", path: "b.md", relative_path: "x/b.md", size: 2, modified_at: null },
      ],
    });
    expect((await listMarkdownFiles("/r", [])).entries).toEqual([
      { name: "a.md", path: "/r/a.md", relativePath: "a.md", size: 3, modifiedAt: "m" },
    ]);
    expect(await ping()).toEqual({ message: "pong", receivedAt: "2026-01-31 08:05:09 UTC" });
    expect((await remoteListFiles()).map((entry) => entry.relativePath)).toEqual(["docs/a.md", "x/b.md"]);
  });

  it("maps the repository list, defaulting an absent proxy", async () => {
    shell = installFakeShell({
      list_repositories: () => ({
        repositories: [
          {
            id: "repo-1",
            name: "笔记",
            kind: "remote",
            local: { root_path: null, ignore: [] },
            remote: { base_url: "http://h", project_id: "p", timeout_ms: 10000, verify_tls: true, has_token: true, token_hint: "…abcd" },
            created_at: "c",
            updated_at: "u",
          },
        ],
        active_id: "repo-1",
      }),
    });
    expect(await listRepositories()).toEqual({
      activeId: "repo-1",
      repositories: [
        {
          id: "repo-1",
          name: "笔记",
          kind: "remote",
          local: { rootPath: null, ignore: [] },
          remote: { baseUrl: "http://h", projectId: "p", timeoutMs: 10000, verifyTls: true, hasToken: true, tokenHint: "…abcd" },
          proxy: { enabled: false, url: null, bypassLocal: false },
          createdAt: "c",
          updatedAt: "u",
        },
      ],
    });
  });

  it("sends a form without remote or proxy parts with their defaults", async () => {
    shell = installFakeShell({ create_repository: () => ({ repositories: [], active_id: null }) });
    await createRepository({ name: "笔记", kind: "local", local: { rootPath: "/notes" } });
    expect(argsOf("create_repository")).toEqual([
      {
        input: {
          name: "笔记",
          kind: "local",
          local: { root_path: "/notes", ignore: [] },
          remote: { base_url: "http://127.0.0.1:8000", project_id: null, timeout_ms: 10000, verify_tls: true, token: null },
          proxy: { enabled: false, url: null, bypass_local: true },
        },
      },
    ]);
  });
});

describe("remote write with draft fallback", () => {
  it("answers the save time when the write succeeds, without a draft", async () => {
    shell = installFakeShell({ remote_write_file: () => ({ path: "a.md", size: 1, saved_at: "s", rev: 2 }) });
    expect(await remoteWriteFile("a.md", "x")).toEqual({ savedAt: "s" });
    expect(argsOf("save_offline_draft")).toEqual([]);
  });

  it("keeps the content as a draft and reports the first failure with the draft's id", async () => {
    shell = installFakeShell({
      remote_write_file: () => {
        throw "网络请求失败：timeout";
      },
      save_offline_draft: () => ({ id: "ab12", project_id: "p", path: "a.md", size: 1, created_at: "c" }),
    });
    const failure = await remoteWriteFile("a.md", "x").catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(RemoteWriteError);
    expect(failure).toMatchObject({ name: "RemoteWriteError", message: "网络请求失败：timeout", draftId: "ab12" });
    expect(argsOf("save_offline_draft")).toEqual([{ path: "a.md", content: "x" }]);
  });

  it("passes on the draft's own failure when the draft cannot be kept either", async () => {
    shell = installFakeShell({
      remote_write_file: () => {
        throw "网络请求失败";
      },
      save_offline_draft: () => {
        throw "内部错误：磁盘已满";
      },
    });
    await expect(remoteWriteFile("a.md", "x")).rejects.toMatchObject({
      name: "AppError",
      command: "save_offline_draft",
      message: "内部错误：磁盘已满",
    });
  });
});
