import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createMemoryRouter, RouterProvider } from "react-router";
import { installFakeShell, type FakeShell } from "../testing/fakeShell";
import { ROUTES } from "./routes";
import { I18nProvider } from "../i18n/I18nProvider";
import { useLocaleStore } from "../i18n/localeStore";
import { initialRepositoryState, useRepositoryStore } from "../stores/repositoryStore";
import { initialDataSourceState, useDataSourceStore } from "../stores/dataSourceStore";
import { useLayoutStore } from "../stores/layoutStore";
import { activateLink } from "../links/documentLinks";
import { documentRoute, getNavigator } from "../common/navigation";

vi.mock("../links/documentLinks", () => ({ activateLink: vi.fn(async () => {}) }));

const repository = (id: string, kind: "local" | "remote", projectId: string | null = "p1") => ({
  id,
  name: `仓库 ${id}`,
  kind,
  local: { root_path: kind === "local" ? `/data/${id}` : null, ignore: [] },
  remote: { base_url: "http://h", project_id: kind === "remote" ? projectId : null, timeout_ms: 10000, verify_tls: true, has_token: false, token_hint: null },
  proxy: { enabled: false, url: null, bypass_local: true },
  created_at: "c",
  updated_at: "u",
});

let shell: FakeShell;
let list: { repositories: unknown[]; active_id: string | null };

function installShell() {
  shell = installFakeShell({
    ping: () => ({ message: "pong", received_at: "t" }),
    app_info: () => ({ name: "brenlo-desktop", version: "0.1.0", platform: "linux", arch: "x86_64" }),
    list_repositories: () => list,
    set_active_repository: ({ id }) => (list = { ...list, active_id: id as string }),
    get_data_source_config: () => ({
      mode: "offline",
      offline: { root_path: "/data/a", ignore: [] },
      remote: { base_url: "http://h", project_id: null, timeout_ms: 10000, verify_tls: true, has_token: false, token_hint: null },
      proxy: { enabled: false, url: null, bypass_local: true },
    }),
    list_markdown_files: () => ({ root: "/data/a", truncated: false, total: 0, entries: [] }),
    list_km_files: () => ({ root: "/data/a", truncated: false, total: 0, entries: [] }),
    remote_list_files: () => [],
    remote_list_km_files: () => [],
    list_offline_drafts: () => [],
    check_remote_connection: () => ({ ok: true, latency_ms: 1, message: "远程服务已连接" }),
    close_splash: () => null,
  });
}

function renderAt(path: string) {
  const router = createMemoryRouter(ROUTES, { initialEntries: [path] });
  render(
    <I18nProvider>
      <RouterProvider router={router} />
    </I18nProvider>,
  );
  return router;
}

const railLabels = () => [...document.querySelectorAll("nav a")].map((link) => link.getAttribute("aria-label"));
const commandCount = (name: string) => shell.calls.filter((call) => call.name === name).length;

beforeEach(() => {
  // Animation frames stand still unless a test moves them. The frame asks to close the splash
  // once per page load (a flag of its module, kept across the tests of this file), two frames
  // after the list has loaded; a test that ran long enough for its frames to pass would use up the
  // request that the splash test waits for.
  vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame"] });
  localStorage.clear();
  useRepositoryStore.setState(initialRepositoryState());
  useDataSourceStore.setState(initialDataSourceState());
  useLayoutStore.getState().resetLayout();
  list = { repositories: [repository("a", "local"), repository("b", "remote")], active_id: "a" };
  installShell();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  shell.remove();
});

describe("routes of the full edition", () => {
  it.each(["/", "/chat", "/no-such-page"])("%s lands on /docs without a history entry", async (path) => {
    const router = renderAt(path);
    await waitFor(() => expect(router.state.location.pathname).toBe("/docs"));
    expect(router.state.historyAction).toBe("REPLACE");
  });

  it("leaves the start alone when a route was taken before its redirect ran", async () => {
    window.location.hash = "#/graph";
    try {
      const router = renderAt("/");
      await screen.findAllByRole("navigation");
      expect(router.state.location.pathname).toBe("/");
    } finally {
      window.location.hash = "";
    }
  });

  it("shows the launch page outside the frame, without loading the repositories", async () => {
    renderAt("/open");
    expect(await screen.findByText("最近项目")).toBeTruthy();
    expect(document.querySelector("nav")).toBeNull();
    expect(commandCount("list_repositories")).toBe(0);
  });
});

describe("navigation rail", () => {
  it("offers share only for a remote repository and leaves the share page when switching away from it", async () => {
    const router = renderAt("/docs");
    await waitFor(() => expect(useDataSourceStore.getState().activeRepository?.id).toBe("a"));
    expect(railLabels()).toEqual(["文档", "思维导图", "知识图谱", "设置"]);

    await act(() => useRepositoryStore.getState().setActive("b"));
    expect(railLabels()).toEqual(["文档", "思维导图", "共享文件", "知识图谱", "设置"]);
    await act(() => router.navigate("/share"));

    await act(() => useRepositoryStore.getState().setActive("a"));
    await waitFor(() => expect(router.state.location.pathname).toBe("/docs"));
    expect(railLabels()).not.toContain("共享文件");
  });

  it("switches repository from the switcher's popover", async () => {
    renderAt("/docs");
    const switcher = await screen.findByRole("button", { name: "仓库：仓库 a" });
    fireEvent.click(switcher);
    fireEvent.click(await screen.findByRole("menuitemradio", { name: /仓库 b/ }));
    await waitFor(() => expect(useRepositoryStore.getState().activeId).toBe("b"));
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("closes the switcher's popover on Escape and on a press beside it, which still reaches its target", async () => {
    renderAt("/docs");
    const switcher = await screen.findByRole("button", { name: "仓库：仓库 a" });
    const onContextMenu = vi.fn();
    const beside = document.querySelector("main") as HTMLElement;
    beside.addEventListener("contextmenu", onContextMenu);

    fireEvent.click(switcher);
    fireEvent.mouseDown(await screen.findByRole("menu"));
    expect(screen.queryByRole("menu")).not.toBeNull();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();

    fireEvent.click(switcher);
    await screen.findByRole("menu");
    fireEvent.contextMenu(beside);
    expect(screen.queryByRole("menu")).toBeNull();
    expect(onContextMenu).toHaveBeenCalledTimes(1);

    fireEvent.click(switcher);
    await screen.findByRole("menu");
    fireEvent.mouseDown(beside);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("names the repository in use in the switcher's tooltip with the punctuation of the language", async () => {
    useLocaleStore.setState({ locale: "en-US" });
    try {
      renderAt("/docs");
      expect(await screen.findByRole("button", { name: "Repositories: 仓库 a" })).toBeTruthy();
    } finally {
      useLocaleStore.setState({ locale: "zh-CN" });
    }
  });
});

describe("panels", () => {
  it("hides the side panel on /graph and keeps the right panel's local expansion only until /docs", async () => {
    const router = renderAt("/docs");
    const panelToggle = () => screen.getByRole("button", { name: /大纲面板/ });
    await screen.findByText("文件列表");
    expect(panelToggle().getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByRole("complementary", { name: "功能面板" })).toBeTruthy();

    await act(() => router.navigate("/graph"));
    expect(screen.queryByLabelText("功能面板")).toBeNull();
    expect(panelToggle().getAttribute("aria-pressed")).toBe("false");
    fireEvent.click(panelToggle());
    expect(panelToggle().getAttribute("aria-pressed")).toBe("true");
    expect(useLayoutStore.getState().outlineCollapsed).toBe(false);

    await act(() => router.navigate("/docs"));
    expect(useLayoutStore.getState().outlineLocalExpanded).toBe(false);
    await act(() => router.navigate("/graph"));
    expect(panelToggle().getAttribute("aria-pressed")).toBe("false");
  });
});

describe("repository setup dialog", () => {
  it("opens for an active remote repository without project and closes once it is usable", async () => {
    list = { repositories: [repository("r", "remote", "  ")], active_id: "r" };
    renderAt("/docs");
    expect(await screen.findByRole("dialog", { name: "请先配置仓库" })).toBeTruthy();
    list = { repositories: [repository("r", "remote", "default")], active_id: "r" };
    fireEvent.click(screen.getByRole("button", { name: "重试" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });
});

describe("splash request", () => {
  it("is made once, after the repository list has loaded and two frames and 60 ms have passed", async () => {
    // The list may take real time to load (modules load on first use); waiting for it must not
    // move the faked clock, or the frames and the 60 ms would be counted from the wrong moment.
    const realSetTimeout = globalThis.setTimeout;
    const realSleep = (ms: number) => new Promise((resolve) => realSetTimeout(resolve, ms));
    vi.useFakeTimers({ toFake: ["setTimeout", "requestAnimationFrame", "cancelAnimationFrame"] });
    try {
      renderAt("/docs");
      while (commandCount("list_repositories") === 0 || useRepositoryStore.getState().loading) {
        await act(() => realSleep(5));
      }
      await act(async () => {});
      await act(() => vi.advanceTimersByTimeAsync(40));
      expect(commandCount("close_splash")).toBe(0);
      await act(() => vi.advanceTimersByTimeAsync(60));
      expect(commandCount("close_splash")).toBe(1);
      await act(() => useRepositoryStore.getState().load());
      cleanup();
      renderAt("/docs");
      await act(() => vi.advanceTimersByTimeAsync(500));
      expect(commandCount("close_splash")).toBe(1);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("links inside pages", () => {
  it("hands relative links to the document handler and leaves other links to the browser", async () => {
    vi.mocked(activateLink).mockClear();
    renderAt("/docs");
    await screen.findByText("文件列表");
    const click = (href: string, init: MouseEventInit = {}) => {
      const link = document.createElement("a");
      link.setAttribute("href", href);
      link.innerHTML = "<span>text</span>";
      document.body.append(link);
      let interceptedBeforeDefault = false;
      // Seen after the app's listener; stops jsdom from trying to follow the link itself.
      const observe = (event: Event) => {
        interceptedBeforeDefault = event.defaultPrevented;
        event.preventDefault();
      };
      window.addEventListener("click", observe, { once: true });
      link.firstElementChild!.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, button: 0, ...init }));
      link.remove();
      return interceptedBeforeDefault;
    };
    expect(click("notes/b.md")).toBe(true);
    expect(click("../c.md")).toBe(true);
    expect(click("HTTPS://example.org")).toBe(false);
    expect(click("#heading")).toBe(false);
    expect(click("//host/x")).toBe(false);
    expect(click("notes/d.md", { altKey: true })).toBe(false);
    expect(vi.mocked(activateLink).mock.calls).toEqual([["notes/b.md"], ["../c.md"]]);
  });
});

describe("navigation from outside components", () => {
  it("builds document routes and does nothing before the frame has mounted", () => {
    expect(documentRoute({})).toBe("/docs?sample=1");
    expect(documentRoute({ path: "/data/a/x y.md", source: "local", repositoryId: "a" })).toBe(
      "/docs?file=%2Fdata%2Fa%2Fx+y.md&src=local&repo=a",
    );
    expect(getNavigator()).toBeNull();
  });
});
