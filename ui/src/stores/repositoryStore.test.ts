import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, type FakeShell } from "../testing/fakeShell";
import { useRepositoryStore, initialRepositoryState } from "./repositoryStore";
import { initialDataSourceState, useDataSourceStore } from "./dataSourceStore";
import { joinRepositoryScope } from "./repositoryScope";
import { CHILD_WINDOW_CLOSE_TIMEOUT_MS } from "./childWindows";
import { currentAdapter } from "./dataSourceSelectors";

const rawRepository = (id: string, kind: "local" | "remote", extra: Record<string, unknown> = {}) => ({
  id,
  name: id,
  kind,
  local: { root_path: kind === "local" ? `/data/${id}` : null, ignore: [".git"] },
  remote: { base_url: "http://h", project_id: kind === "remote" ? "p1" : null, timeout_ms: 10000, verify_tls: true, has_token: false, token_hint: null },
  proxy: { enabled: false, url: null, bypass_local: true },
  created_at: "c",
  updated_at: "u",
  ...extra,
});

const dataSourceView = (kind: "local" | "remote", root: string | null = "/data/a") => ({
  mode: kind === "local" ? "offline" : "online",
  offline: { root_path: root, ignore: [] },
  remote: { base_url: "http://h", project_id: kind === "remote" ? "p1" : null, timeout_ms: 10000, verify_tls: true, has_token: false, token_hint: null },
  proxy: { enabled: false, url: null, bypass_local: true },
  locale: "zh-CN",
});

const emptyListing = { root: "/data/a", truncated: false, total: 0, entries: [] };

let shell: FakeShell;
let leaveScope: () => void;
const scopeEvents: string[] = [];

function standardShell(list: { repositories: unknown[]; active_id: string | null }) {
  shell = installFakeShell({
    list_repositories: () => list,
    set_active_repository: ({ id }) => ({ ...list, active_id: id }),
    update_repository: () => list,
    delete_repository: ({ id }) => ({
      repositories: list.repositories.filter((repository) => (repository as { id: string }).id !== id),
      active_id: null,
    }),
    get_data_source_config: () => dataSourceView("local"),
    list_markdown_files: () => emptyListing,
    list_km_files: () => emptyListing,
    list_offline_drafts: () => [],
    check_remote_connection: () => ({ ok: true, latency_ms: 3, message: "远程服务已连接" }),
    remote_list_files: () => [],
    remote_list_km_files: () => [],
  });
}

beforeEach(() => {
  useRepositoryStore.setState(initialRepositoryState());
  useDataSourceStore.setState(initialDataSourceState());
  scopeEvents.length = 0;
  leaveScope = joinRepositoryScope({
    leave: () => scopeEvents.push("leave"),
    reset: (id) => scopeEvents.push(`reset:${id}`),
    clearLists: () => scopeEvents.push("clearLists"),
  });
});

afterEach(() => {
  leaveScope();
  shell?.remove();
  vi.useRealTimers();
});

const commandNames = () => shell.calls.map((call) => call.name);

describe("repository switch", () => {
  it("lets go of the old repository, closes child windows, switches, then reloads the scope in order", async () => {
    standardShell({ repositories: [rawRepository("a", "local"), rawRepository("b", "remote")], active_id: "a" });
    shell.windowLabels = ["main", "mdview-1", "pdfannot-7", "other"];
    shell.closesOnRequest = new Set(["mdview-1", "pdfannot-7"]);
    await useRepositoryStore.getState().load();
    shell.calls.length = 0;

    expect(await useRepositoryStore.getState().setActive("b")).toBe(true);

    expect(scopeEvents).toEqual(["leave", "reset:b", "clearLists"]);
    expect(commandNames()).toEqual([
      "window:close:mdview-1",
      "window:close:pdfannot-7",
      "set_active_repository",
      "get_data_source_config",
      "remote_list_files",
      "remote_list_km_files",
      "list_offline_drafts",
      "check_remote_connection",
    ]);
    expect(useRepositoryStore.getState()).toMatchObject({ activeId: "b", saving: false, error: null });
    expect(useDataSourceStore.getState().activeRepository?.id).toBe("b");
    expect(useDataSourceStore.getState().status).toEqual({ ok: true, latencyMs: 3, message: "远程服务已连接" });
  });

  it("destroys a child window that does not close within the grace time", async () => {
    vi.useFakeTimers();
    standardShell({ repositories: [rawRepository("a", "local"), rawRepository("b", "local")], active_id: "a" });
    shell.windowLabels = ["main", "pdfannot-1"];
    await useRepositoryStore.getState().load();
    const switching = useRepositoryStore.getState().setActive("b");
    await vi.advanceTimersByTimeAsync(CHILD_WINDOW_CLOSE_TIMEOUT_MS - 1);
    expect(commandNames()).not.toContain("window:destroy:pdfannot-1");
    await vi.advanceTimersByTimeAsync(1);
    expect(await switching).toBe(true);
    expect(commandNames()).toContain("window:destroy:pdfannot-1");
  });

  it("never closes windows on update and reloads the scope without an id", async () => {
    standardShell({ repositories: [rawRepository("a", "local")], active_id: "a" });
    shell.windowLabels = ["main", "mdview-1"];
    await useRepositoryStore.getState().load();
    shell.calls.length = 0;
    expect(await useRepositoryStore.getState().update("a", { name: "a", kind: "local", local: { rootPath: "/x" } })).toBe(true);
    expect(scopeEvents).toEqual(["reset:null", "clearLists"]);
    expect(commandNames()).not.toContain("window:close:mdview-1");
  });

  it("after removing the active repository takes the first listed one; an empty list falls back to the settings", async () => {
    standardShell({ repositories: [rawRepository("a", "local"), rawRepository("b", "local")], active_id: "a" });
    await useRepositoryStore.getState().load();
    await useRepositoryStore.getState().remove("a");
    expect(useDataSourceStore.getState().activeRepository?.id).toBe("b");
    expect(scopeEvents).toContain("reset:b");

    standardShell({ repositories: [rawRepository("a", "local")], active_id: "a" });
    await useRepositoryStore.getState().load();
    scopeEvents.length = 0;
    await useRepositoryStore.getState().remove("a");
    expect(useRepositoryStore.getState().repositories).toEqual([]);
    expect(useDataSourceStore.getState().activeRepository).toBeNull();
    expect(scopeEvents).toContain("reset:null");
    expect(currentAdapter(useDataSourceStore.getState()).id).toBe("legacy:local");
  });

  it("turns a refused command into the error text and resolves false, leaving the windows closed", async () => {
    standardShell({ repositories: [rawRepository("a", "local"), rawRepository("b", "local")], active_id: "a" });
    shell.handle("set_active_repository", () => {
      throw "参数不合法：仓库不存在或已被删除";
    });
    await useRepositoryStore.getState().load();
    expect(await useRepositoryStore.getState().setActive("b")).toBe(false);
    expect(useRepositoryStore.getState()).toMatchObject({ saving: false, activeId: "a", error: "参数不合法：仓库不存在或已被删除" });
    expect(scopeEvents).toEqual(["leave"]);
  });

  it("puts a failed list into the error field", async () => {
    expect(useRepositoryStore.getState().loading).toBe(false);
    await useRepositoryStore.getState().load();
    expect(useRepositoryStore.getState().loading).toBe(false);
    expect(useRepositoryStore.getState().error).toMatch(/__BRENLO__/);
  });
});

describe("data source", () => {
  it("reports a local repository without root and lists nothing", async () => {
    standardShell({ repositories: [], active_id: null });
    useDataSourceStore.setState({
      config: { mode: "offline", offline: { rootPath: "  ", ignore: [] }, remote: { baseUrl: "", projectId: null, timeoutMs: 1, verifyTls: true, hasToken: false, tokenHint: null }, proxy: { enabled: false, url: null, bypassLocal: true } },
    });
    await useDataSourceStore.getState().loadList("docs");
    expect(useDataSourceStore.getState()).toMatchObject({
      lists: { docs: { loaded: false, listing: false } },
      error: "未配置离线资料根目录，请先在数据源设置中选择目录",
    });
    expect(commandNames()).toEqual([]);
  });

  it.each([
    ["docs", "remote_list_files", "km"],
    ["km", "remote_list_km_files", "docs"],
  ] as const)("shows a pending %s entry once: the listed entry wins, an unlisted one follows the listing", async (kind, command, other) => {
    standardShell({ repositories: [rawRepository("r", "remote")], active_id: "r" });
    shell.handle(command, () => [{ name: "b", path: "b", size: 5, modified_at: "m" }]);
    await useRepositoryStore.getState().load();
    await useDataSourceStore.getState().loadConfig();
    const pending = (path: string) => ({ name: path, path, relativePath: path, size: 0, modifiedAt: null });
    const store = useDataSourceStore.getState();
    ["z", "b", "a"].forEach((path) => store.addPending(kind, pending(path)));
    expect(useDataSourceStore.getState().lists[kind].total).toBe(3);
    await useDataSourceStore.getState().loadList(kind);
    const { lists } = useDataSourceStore.getState();
    expect(lists[kind].entries.map((entry) => [entry.path, entry.size])).toEqual([["b", 5], ["z", 0], ["a", 0]]);
    expect(lists[kind].total).toBe(1);
    expect(lists[other].pending.size).toBe(0);

    useDataSourceStore.getState().removePending(kind, "z");
    await useDataSourceStore.getState().loadList(kind);
    expect(useDataSourceStore.getState().lists[kind].entries.map((entry) => entry.path)).toEqual(["b", "a"]);
  });

  it("answers a pending remote path with an empty document and no call", async () => {
    standardShell({ repositories: [rawRepository("r", "remote")], active_id: "r" });
    await useRepositoryStore.getState().load();
    useDataSourceStore.getState().addPending("docs", { name: "n.md", path: "d/n.md", relativePath: "d/n.md", size: 0, modifiedAt: null });
    shell.calls.length = 0;
    const document = await currentAdapter(useDataSourceStore.getState()).readDoc("d/n.md");
    expect(document).toEqual({ path: "d/n.md", name: "n.md", content: "", size: 0, modifiedAt: null });
    expect(commandNames()).toEqual([]);
  });

  it("loads no drafts for a local repository, without a call", async () => {
    standardShell({ repositories: [rawRepository("a", "local")], active_id: "a" });
    await useRepositoryStore.getState().load();
    useDataSourceStore.setState({ drafts: [{ id: "1", projectId: "p", path: "x", size: 1, createdAt: "c" }] });
    shell.calls.length = 0;
    await useDataSourceStore.getState().loadDrafts();
    expect(useDataSourceStore.getState().drafts).toEqual([]);
    expect(commandNames()).toEqual([]);
  });

  it("keeps a failed connection check's message as the error", async () => {
    standardShell({ repositories: [], active_id: null });
    shell.handle("check_remote_connection", () => ({ ok: false, latency_ms: 9, message: "网络请求失败：连接被拒绝" }));
    await useDataSourceStore.getState().checkConnection();
    expect(useDataSourceStore.getState()).toMatchObject({ checking: false, error: "网络请求失败：连接被拒绝" });
  });

  it("uses its browser defaults outside the desktop shell", async () => {
    await useDataSourceStore.getState().loadConfig();
    await useDataSourceStore.getState().checkConnection();
    expect(useDataSourceStore.getState().config?.mode).toBe("offline");
    expect(useDataSourceStore.getState().config?.offline.ignore).toEqual([".git", "node_modules", "target", "dist", ".cache"]);
    expect(useDataSourceStore.getState().status?.message).toBe("浏览器调试模式无法连接远程服务");
    expect(await useDataSourceStore.getState().pickRootDirectory()).toBeNull();
    expect(useDataSourceStore.getState().error).toBe("浏览器调试模式无法打开系统目录选择器");
  });
});
