import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { createMemoryRouter, RouterProvider } from "react-router";
import { installFakeShell, type FakeShell } from "../testing/fakeShell";
import { ROUTES } from "./routes";
import { I18nProvider } from "../i18n/I18nProvider";
import { useLocaleStore } from "../i18n/localeStore";
import { initialRepositoryState, useRepositoryStore } from "../stores/repositoryStore";
import { initialDataSourceState, useDataSourceStore } from "../stores/dataSourceStore";
import { useLayoutStore } from "../stores/layoutStore";
import { useThemeStore } from "../stores/themeStore";

type RawRepository = ReturnType<typeof repository>;

const repository = (id: string, kind: "local" | "remote", projectId: string | null = "p1") => ({
  id,
  name: `仓库 ${id}`,
  kind,
  local: { root_path: kind === "local" ? `/data/${id}` : null, ignore: [".git"] },
  remote: { base_url: "http://kb.test", project_id: kind === "remote" ? projectId : null, timeout_ms: 10000, verify_tls: true, has_token: false, token_hint: null },
  proxy: { enabled: false, url: null, bypass_local: true },
  created_at: "c",
  updated_at: "u",
});

let shell: FakeShell;
let list: { repositories: RawRepository[]; active_id: string | null };

const calls = (name: string) => shell.calls.filter((call) => call.name === name).map((call) => call.args);

function installShell() {
  const activeRaw = () => list.repositories.find((r) => r.id === list.active_id) ?? list.repositories[0];
  shell = installFakeShell({
    ping: () => ({ message: "pong", received_at: "t" }),
    app_info: () => ({ name: "brenlo-desktop", version: "0.1.0", platform: "linux", arch: "x86_64" }),
    get_app_locale: () => ({ locale: useLocaleStore.getState().locale }),
    set_app_locale: ({ locale }) => ({ locale }),
    list_repositories: () => list,
    set_active_repository: ({ id }) => (list = { ...list, active_id: id as string }),
    delete_repository: ({ id }) => (list = { repositories: list.repositories.filter((r) => r.id !== id), active_id: list.active_id }),
    create_repository: ({ input }) => {
      // The back end answers the stored view: the token only as has_token and its hint.
      const { name, kind, local } = input as Pick<RawRepository, "name" | "kind" | "local">;
      const created = { ...repository("new", "local"), name, kind, local };
      list = { repositories: [...list.repositories, created], active_id: list.active_id };
      return list;
    },
    get_data_source_config: () => {
      const active = activeRaw();
      return { mode: active.kind === "remote" ? "online" : "offline", offline: active.local, remote: active.remote, proxy: active.proxy };
    },
    list_markdown_files: () => ({ root: "/data", truncated: false, total: 0, entries: [] }),
    list_km_files: () => ({ root: "/data", truncated: false, total: 0, entries: [] }),
    remote_list_files: () => [],
    remote_list_km_files: () => [],
    list_offline_drafts: () => [],
    pick_directory: () => "/picked/folder",
    close_splash: () => null,
  });
}

function renderSettings() {
  const router = createMemoryRouter(ROUTES, { initialEntries: ["/settings"] });
  render(
    <I18nProvider>
      <RouterProvider router={router} />
    </I18nProvider>,
  );
  return router;
}

const pageTitle = () => screen.getByRole("heading", { level: 1 }).textContent;
const categoryLinks = () => within(screen.getByRole("list", { name: "设置" })).getAllByRole("link");
const rows = () => [...document.querySelectorAll("main li")] as HTMLElement[];

beforeEach(() => {
  localStorage.clear();
  useRepositoryStore.setState(initialRepositoryState());
  useDataSourceStore.setState(initialDataSourceState());
  useLayoutStore.getState().resetLayout();
  useLocaleStore.setState({ locale: "zh-CN" });
  list = { repositories: [repository("a", "local"), repository("b", "remote")], active_id: "a" };
  installShell();
});

afterEach(() => {
  cleanup();
  shell.remove();
});

describe("categories", () => {
  it("opens the full edition on the data page without marking a category, and follows a click", async () => {
    renderSettings();
    await waitFor(() => expect(pageTitle()).toBe("文档仓库配置"));
    expect(categoryLinks().map((link) => link.textContent)).toEqual(["文档仓库配置", "界面", "更新日志", "关于"]);
    expect(categoryLinks().some((link) => link.getAttribute("aria-current"))).toBe(false);
    expect(useLayoutStore.getState().activeSettingCategory).toBe("general");

    fireEvent.click(screen.getByRole("link", { name: "更新日志" }));
    expect(pageTitle()).toBe("更新日志");
    expect(screen.getByRole("link", { name: "更新日志" }).getAttribute("aria-current")).toBe("page");
    expect(screen.getByText("v0.1.0")).toBeTruthy();
    expect(screen.getAllByRole("listitem").filter((item) => item.closest("article"))).toHaveLength(4);
    expect(useLayoutStore.getState().activeSettingCategory).toBe("changelog");
  });
});

describe("repository manager", () => {
  it("marks the first row current when the active id names no repository", async () => {
    list = { ...list, active_id: "gone" };
    renderSettings();
    await waitFor(() => expect(rows()).toHaveLength(2));
    expect(rows()[0].getAttribute("aria-current")).toBe("true");
    expect(within(rows()[0]).queryByRole("button", { name: "设为当前仓库" })).toBeNull();
    expect(within(rows()[1]).getByRole("button", { name: "设为当前仓库" })).toBeTruthy();
  });

  it("asks in the page before deleting, and deletes only on yes", async () => {
    renderSettings();
    await waitFor(() => expect(rows()).toHaveLength(2));
    fireEvent.click(within(rows()[1]).getByRole("button", { name: "删除仓库" }));
    const question = screen.getByRole("alertdialog", { name: "删除仓库" });
    expect(question.textContent).toContain("确定删除仓库「仓库 b」？此操作不可撤销。");
    fireEvent.click(within(question).getByRole("button", { name: "取消" }));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(calls("delete_repository")).toEqual([]);

    fireEvent.click(within(rows()[1]).getByRole("button", { name: "删除仓库" }));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "删除" }));
    await waitFor(() => expect(rows()).toHaveLength(1));
    expect(calls("delete_repository")).toEqual([{ id: "b" }]);
  });

  it("creates a repository from the editor, checking it first and taking the picked folder", async () => {
    renderSettings();
    await waitFor(() => expect(rows()).toHaveLength(2));
    fireEvent.click(screen.getByRole("button", { name: "新建仓库" }));
    const editor = screen.getByRole("dialog", { name: "新建仓库" });
    fireEvent.click(within(editor).getByRole("button", { name: "保存" }));
    expect(within(editor).getByRole("alert").textContent).toBe("请填写仓库名称");

    fireEvent.change(within(editor).getByLabelText("仓库名称"), { target: { value: " 新笔记 " } });
    expect(within(editor).queryByRole("alert")).toBeNull();
    fireEvent.click(within(editor).getByRole("button", { name: "保存" }));
    expect(within(editor).getByRole("alert").textContent).toBe("离线模式请先填写或选择本地目录");
    fireEvent.click(within(editor).getByRole("button", { name: "选择目录" }));
    await waitFor(() => expect((within(editor).getByLabelText("使用本地目录") as HTMLInputElement).value).toBe("/picked/folder"));
    expect(within(editor).getByRole("alert")).toBeTruthy();

    fireEvent.click(within(editor).getByRole("button", { name: "保存" }));
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "新建仓库" })).toBeNull());
    expect(calls("create_repository")).toEqual([
      {
        input: {
          name: "新笔记",
          kind: "local",
          local: { root_path: "/picked/folder", ignore: [".git", "node_modules", "target", "dist", ".cache"] },
          remote: { base_url: "http://127.0.0.1:8000", project_id: "default", timeout_ms: 10000, verify_tls: true, token: null },
          proxy: { enabled: false, url: null, bypass_local: true },
        },
      },
    ]);
    expect(calls("pick_directory")).toHaveLength(1);
  });

  it("changes nothing when the folder dialog is cancelled, and shows why when it fails", async () => {
    renderSettings();
    await waitFor(() => expect(rows()).toHaveLength(2));
    fireEvent.click(within(rows()[0]).getByRole("button", { name: "编辑仓库" }));
    const editor = screen.getByRole("dialog", { name: "编辑仓库" });
    const root = () => (within(editor).getByLabelText("使用本地目录") as HTMLInputElement).value;

    shell.handle("pick_directory", () => null);
    fireEvent.click(within(editor).getByRole("button", { name: "选择目录" }));
    await waitFor(() => expect(calls("pick_directory")).toHaveLength(1));
    expect(root()).toBe("/data/a");
    expect(within(editor).queryByRole("alert")).toBeNull();

    shell.handle("pick_directory", () => {
      throw "不能选择系统目录：/etc";
    });
    fireEvent.click(within(editor).getByRole("button", { name: "选择目录" }));
    await waitFor(() => expect(within(editor).getByRole("alert").textContent).toBe("不能选择系统目录：/etc"));
    expect(root()).toBe("/data/a");
    expect(useDataSourceStore.getState().error).toBe("不能选择系统目录：/etc");
  });

  it("keeps the editor open with what was entered when the back end refuses, and shows why", async () => {
    shell.handle("update_repository", () => {
      throw "参数不合法：仓库名称已存在";
    });
    renderSettings();
    await waitFor(() => expect(rows()).toHaveLength(2));
    fireEvent.click(within(rows()[0]).getByRole("button", { name: "编辑仓库" }));
    const editor = screen.getByRole("dialog", { name: "编辑仓库" });
    fireEvent.change(within(editor).getByLabelText("仓库名称"), { target: { value: "仓库 b" } });
    fireEvent.click(within(editor).getByRole("button", { name: "保存" }));
    await waitFor(() => expect(screen.getByText("参数不合法：仓库名称已存在")).toBeTruthy());
    expect((within(screen.getByRole("dialog", { name: "编辑仓库" })).getByLabelText("仓库名称") as HTMLInputElement).value).toBe("仓库 b");
    expect(calls("update_repository")).toHaveLength(1);
  });

  it("says which time-outs the field takes and refuses a fraction", async () => {
    renderSettings();
    await waitFor(() => expect(rows()).toHaveLength(2));
    fireEvent.click(within(rows()[1]).getByRole("button", { name: "编辑仓库" }));
    const editor = screen.getByRole("dialog", { name: "编辑仓库" });
    const rule = "填写 1 至 9007199254740991 之间的整数毫秒；留空则使用 10000。";
    expect(within(editor).getByText(rule)).toBeTruthy();
    expect(within(editor).queryByLabelText("项目 ID")).toBeNull();
    expect((within(editor).getByLabelText("访问令牌") as HTMLInputElement).value).toBe("");
    fireEvent.change(within(editor).getByLabelText("超时（毫秒）"), { target: { value: "1500.5" } });
    fireEvent.click(within(editor).getByRole("button", { name: "保存" }));
    expect(within(editor).getByRole("alert").textContent).toBe(rule);
    expect(calls("update_repository")).toEqual([]);
  });
});

describe("connection test", () => {
  it("stays disabled for a local repository, even while the editor shows a remote one", async () => {
    renderSettings();
    await waitFor(() => expect(rows()).toHaveLength(2));
    fireEvent.click(within(rows()[1]).getByRole("button", { name: "编辑仓库" }));
    expect((screen.getByRole("button", { name: "测试连接" }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText("切换到在线模式后可测试连接")).toBeTruthy();
  });

  it("shows the command's error for the active remote repository", async () => {
    list = { ...list, active_id: "b" };
    renderSettings();
    const button = await screen.findByRole("button", { name: "测试连接" });
    await waitFor(() => expect((button as HTMLButtonElement).disabled).toBe(false));
    act(() => useDataSourceStore.getState().dismissError());
    fireEvent.click(button);
    expect(await screen.findByText("Command check_remote_connection not found")).toBeTruthy();
    fireEvent.click(within(screen.getByRole("main")).getByRole("button", { name: "关闭" }));
    expect(screen.queryByText("Command check_remote_connection not found")).toBeNull();
  });

  it("asks for an address and project when the remote repository has no project", async () => {
    list = { repositories: [repository("b", "remote", null), repository("c", "remote")], active_id: "b" };
    renderSettings();
    expect(await screen.findByText("请先填写接口地址与项目 ID")).toBeTruthy();
    expect((screen.getByRole("button", { name: "测试连接" }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("interface page", () => {
  it("switches the language and the theme at once", async () => {
    useLayoutStore.getState().setActiveSettingCategory("ui");
    renderSettings();
    await waitFor(() => expect(pageTitle()).toBe("界面"));
    fireEvent.change(screen.getByLabelText("界面语言"), { target: { value: "en-US" } });
    expect(pageTitle()).toBe("Interface");
    expect(calls("set_app_locale")).toEqual([{ locale: "en-US" }]);

    fireEvent.click(screen.getByRole("button", { name: "Dark" }));
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    expect(useThemeStore.getState().preference).toBe("dark");
    expect(screen.getByRole("button", { name: "Dark" }).getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "Light" }));
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
  });
});

describe("setup dialog", () => {
  it("opens the editor for the active repository by itself, without delete buttons", async () => {
    list = { repositories: [repository("x", "local"), repository("r", "remote", " ")], active_id: "r" };
    renderSettings();
    const setup = await screen.findByRole("dialog", { name: "请先配置仓库" });
    const editor = await screen.findByRole("dialog", { name: "编辑仓库" });
    expect((within(editor).getByLabelText("仓库名称") as HTMLInputElement).value).toBe("仓库 r");
    expect(within(setup).queryByRole("button", { name: "删除仓库" })).toBeNull();
    expect(within(setup).queryByRole("button", { name: "新建仓库" })).toBeNull();

    fireEvent.click(within(editor).getByRole("button", { name: "取消" }));
    await act(() => useRepositoryStore.getState().load());
    expect(screen.queryByRole("dialog", { name: "编辑仓库" })).toBeNull();
  });
});
