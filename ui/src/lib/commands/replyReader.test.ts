import { afterEach, describe, expect, it } from "vitest";
import { installFakeShell, type FakeShell } from "../../testing/fakeShell";
import { AppError } from "../invoke";
import { createDirectory, listMarkdownFiles, pickDirectory, readDocument, renamePath, writeDocument } from "./files";
import { checkRemoteConnection, listOfflineDrafts, remoteListFiles, syncOfflineDraft } from "./remote";
import { getDataSourceConfig, listRepositories } from "./repositories";

let shell: FakeShell | undefined;
afterEach(() => shell?.remove());

const entry = { name: "a.md", path: "/r/a.md", relative_path: "a.md", size: 3, modified_at: null };
const remote = { base_url: "http://h", project_id: null, timeout_ms: 10, verify_tls: true, has_token: false, token_hint: null };
const repository = { id: "r", name: "r", kind: "local", local: { root_path: "/r", ignore: [] }, remote, proxy: null, created_at: "c", updated_at: "u" };
const config = { mode: "offline", offline: { root_path: null, ignore: [] }, remote, proxy: null };

// Each call answers a reply of the wrong shape; the refusal names the command and what is wrong.
describe("typed reply readers", () => {
  it.each([
    ["a listing without entries", "list_markdown_files", { root: "/r", truncated: false, total: 0 }, () => listMarkdownFiles("/r", []), "entries 不是数组"],
    ["an entry that is a path", "list_markdown_files", { root: "/r", truncated: false, total: 1, entries: ["/r/a.md"] }, () => listMarkdownFiles("/r", []), "文件条目不是对象"],
    ["a size given as text", "read_document", { ...entry, content: "", size: "3" }, () => readDocument("/r/a.md"), "size 不是非负整数"],
    ["a negative size", "write_document", { path: "/r/a.md", name: "a.md", size: -1, saved_at: "s" }, () => writeDocument("/r/a.md", ""), "size 不是非负整数"],
    ["a time given as a number", "read_document", { ...entry, content: "", modified_at: 0 }, () => readDocument("/r/a.md"), "modified_at 不是文本"],
    ["no reply", "create_directory", null, () => createDirectory("/r", "d"), "响应不是 JSON 对象"],
    ["a folder flag given as text", "rename_path", { path: "/r/b", name: "b", is_dir: "yes" }, () => renamePath("/r/a", "b"), "is_dir 不是布尔值"],
    ["a chosen path that is a list", "pick_directory", ["/r"], () => pickDirectory(), "所选路径不是文本"],
    ["a remote listing that is an object", "remote_list_files", { entries: [] }, () => remoteListFiles(), "文件列表不是数组"],
    ["a connection without latency", "check_remote_connection", { ok: true, message: "m" }, () => checkRemoteConnection(), "latency_ms 不是非负整数"],
    ["a draft list holding null", "list_offline_drafts", [null], () => listOfflineDrafts("p"), "草稿条目不是对象"],
    ["a sync without its outcome", "sync_offline_draft", { id: "d", message: "m" }, () => syncOfflineDraft("d"), "synced 不是布尔值"],
    ["an unknown repository kind", "list_repositories", { repositories: [{ ...repository, kind: "ftp" }], active_id: null }, () => listRepositories(), "kind 的值 ftp 未知"],
    ["a repository without remote settings", "list_repositories", { repositories: [{ ...repository, remote: undefined }], active_id: null }, () => listRepositories(), "remote 不是对象"],
    ["ignore entries that are not texts", "get_data_source_config", { ...config, offline: { root_path: null, ignore: [1] } }, () => getDataSourceConfig(), "ignore 含有非文本项"],
    ["an unknown mode", "get_data_source_config", { ...config, mode: "cloud" }, () => getDataSourceConfig(), "mode 的值 cloud 未知"],
  ])("refuse %s", async (_case, command, reply, call, what) => {
    shell = installFakeShell({ [command]: () => reply });
    const failure = await call().catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(AppError);
    expect(failure).toMatchObject({ command, message: `${command} 返回格式异常：${what}` });
  });

  it("read absent optional members as null and a missing proxy as off", async () => {
    shell = installFakeShell({
      list_repositories: () => ({ repositories: [{ ...repository, local: { root_path: null } }] }),
      remote_list_files: () => [{ name: "a.md", path: "d/a.md", size: 0 }],
    });
    const { repositories, activeId } = await listRepositories();
    expect(activeId).toBeNull();
    expect(repositories[0].local).toEqual({ rootPath: null, ignore: [] });
    expect(repositories[0].proxy).toEqual({ enabled: false, url: null, bypassLocal: false });
    expect(await remoteListFiles()).toEqual([{ name: "a.md", path: "d/a.md", relativePath: "d/a.md", size: 0, modifiedAt: null }]);
  });
});
