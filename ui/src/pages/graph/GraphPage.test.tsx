import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "../../i18n/I18nProvider";
import { useLocaleStore } from "../../i18n/localeStore";
import { fallbackRepository } from "../../repository/repositories";
import type { DataSourceConfigView, RepositoryView } from "../../lib/commands/repositoryRecords";
import { initialDataSourceState, useDataSourceStore } from "../../stores/dataSourceStore";
import { resetRepositoryScope } from "../../stores/repositoryScope";
import { installFakeShell, type FakeShell } from "../../testing/fakeShell";
import { useAnalysisStore } from "../../stores/analysisStore";
import type { GraphData, GraphNode } from "./graphData";
import { defaultGraphOptions } from "./graphOptions";
import { useGraphOptionsStore } from "./graphOptionsStore";
import { GraphPage } from "./GraphPage";

// The canvas needs a real 2D context: a stand-in lists the shown nodes as buttons that select them.
vi.mock("./GraphCanvas", () => ({
  GraphCanvas: ({ data, onSelect }: { data: GraphData; onSelect(node: GraphNode): void }) => (
    <div data-testid="graph-canvas">
      {data.nodes.map((node) => (
        <button key={node.id} type="button" onClick={() => onSelect(node)}>
          {`node:${node.id}`}
        </button>
      ))}
    </div>
  ),
}));

beforeAll(() => {
  vi.stubGlobal("ResizeObserver", class { observe() {} disconnect() {} });
});

let shell: FakeShell;
beforeEach(() => {
  useLocaleStore.setState({ locale: "zh-CN" });
  useGraphOptionsStore.setState(defaultGraphOptions());
  useDataSourceStore.setState(initialDataSourceState());
  useAnalysisStore.getState().reset();
  shell = installFakeShell({
    analyze_vault_cached: () => ({ root: "/data/a", files: [{ path: "a.md" }, { path: "b.md" }], graph: { edges: [{ source: "a.md", target: "b", resolved: "b.md" }] } }),
    remote_knowledge_graph: () => ({ root: "", files: [], graph: {} }),
  });
});
afterEach(() => {
  cleanup();
  shell.remove();
});

function useRepository(kind: "local" | "remote", settings: { rootPath?: string | null; projectId?: string | null }) {
  const base = fallbackRepository(kind);
  const repository: RepositoryView = {
    ...base,
    id: kind,
    local: { rootPath: settings.rootPath ?? null, ignore: [] },
    remote: { ...base.remote, baseUrl: "http://127.0.0.1:9", projectId: settings.projectId ?? null },
  };
  const config: DataSourceConfigView = {
    mode: kind === "local" ? "offline" : "online",
    offline: repository.local,
    remote: repository.remote,
    proxy: repository.proxy,
  };
  useDataSourceStore.setState({ activeRepository: repository, config });
}

const renderPage = () =>
  render(
    <I18nProvider>
      <GraphPage />
    </I18nProvider>,
  );

describe("GraphPage", () => {
  it.each([
    ["a remote repository without project", "remote", {}, "在线模式未配置远程服务（缺少服务地址或项目标识），请先在数据源设置中配置后再查看图谱。", "在线模式未配置远程服务"],
    ["a local repository without root", "local", {}, "未配置离线资料根目录，请先在设置中选择要打开的目录。", "正在分析资料库链接..."],
    ["a remote graph without notes or links", "remote", { projectId: "p" }, "知识图谱没有可展示的笔记与链接。", "远端知识图谱：0 个笔记 · 0 条链接"],
  ] as const)("shows the message for %s", async (_name, kind, settings, message, subtitle) => {
    useRepository(kind, settings);
    renderPage();
    expect(await screen.findByText(message)).toBeTruthy();
    expect(screen.getByTestId("graph-subtitle").textContent).toBe(subtitle);
    expect(screen.queryByTestId("graph-canvas")).toBeNull();
  });

  it("draws the analysis with its counts, and re-analyses on request", async () => {
    useRepository("local", { rootPath: "/data/a" });
    renderPage();
    expect(await screen.findByText("链接分析：2 个笔记 · 1 条链接")).toBeTruthy();
    // The graph is built in slices after the analysis has arrived.
    await waitFor(() => expect(screen.getByTestId("graph-stats").textContent).toBe("节点 2 · 关系 1 · 缩放 1.00x"));
    fireEvent.click(screen.getByRole("button", { name: "重新分析" }));
    await waitFor(() => expect(shell.calls.filter((call) => call.name === "analyze_vault_cached")).toHaveLength(2));
    expect(shell.calls.at(-1)?.args).toEqual({ root: "/data/a", force: true });
  });

  it.each([
    ["zh-CN", "2 个文件未纳入分析：超过 64 MiB（1） · 无法读取（1）", "big.md：超过 64 MiB"],
    ["en-US", "2 files left out of the analysis: larger than 64 MiB (1) · cannot be read (1)", "big.md: larger than 64 MiB"],
  ] as const)("counts the notes the analysis left out, with their reasons (%s)", async (locale, summary, first) => {
    useLocaleStore.setState({ locale });
    shell.handle("analyze_vault_cached", () => ({
      root: "/data/a",
      files: [{ path: "a.md" }],
      graph: { edges: [] },
      skipped: [
        { path: "big.md", reason: "tooLarge", detail: "File too large" },
        { path: "locked.md", reason: "unreadable", detail: "Permission denied" },
      ],
    }));
    useRepository("local", { rootPath: "/data/a" });
    renderPage();
    const notice = await screen.findByTestId("graph-skipped");
    expect(notice.querySelector("summary")?.textContent).toBe(summary);
    expect(notice.querySelector("li")?.textContent).toBe(first);
    expect(await screen.findByTestId("graph-canvas")).toBeTruthy();
  });

  it("shows no notice when every note was analysed", async () => {
    useRepository("local", { rootPath: "/data/a" });
    renderPage();
    expect(await screen.findByTestId("graph-canvas")).toBeTruthy();
    expect(screen.queryByTestId("graph-skipped")).toBeNull();
  });

  it("opens a clicked note in its viewer window and names the selection", async () => {
    useRepository("local", { rootPath: "/data/a" });
    renderPage();
    fireEvent.click(await screen.findByText("node:b.md"));
    expect(screen.getByTestId("graph-selected").textContent).toBe("b.md（笔记 · 连接 1）");
    await waitFor(() => expect(shell.calls.some((call) => call.name.startsWith("window:create:mdview-"))).toBe(true));
    const created = shell.calls.find((call) => call.name.startsWith("window:create:"));
    expect(created?.args.url).toBe("/mdview.html?path=%2Fdata%2Fa%2Fb.md&src=local&repo=local");
  });

  it("asks again when a change of the repository list drops the running request", async () => {
    let answer!: (reply: unknown) => void;
    const reply = { root: "/data/a", files: [{ path: "a.md" }], graph: { edges: [] } };
    shell.handle("analyze_vault_cached", () => new Promise((resolve) => (answer = resolve)));
    useRepository("local", { rootPath: "/data/a" });
    renderPage();
    await waitFor(() => expect(shell.calls.filter((call) => call.name === "analyze_vault_cached")).toHaveLength(1));
    shell.handle("analyze_vault_cached", () => reply);
    act(() => resetRepositoryScope(null));
    answer(reply);
    expect(await screen.findByText("链接分析：1 个笔记 · 0 条链接")).toBeTruthy();
    expect(shell.calls.filter((call) => call.name === "analyze_vault_cached")).toHaveLength(2);
  });

  it("shows a failure with a retry that asks again", async () => {
    shell.handle("analyze_vault_cached", () => Promise.reject("内部错误：读取文件失败（/data/a/x.md）：Permission denied"));
    useRepository("local", { rootPath: "/data/a" });
    renderPage();
    expect(await screen.findByText("内部错误：读取文件失败（/data/a/x.md）：Permission denied")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "重试" }));
    await waitFor(() => expect(shell.calls.filter((call) => call.name === "analyze_vault_cached")).toHaveLength(2));
  });

  it("hides and shows the settings window from the header", async () => {
    useRepository("local", { rootPath: "/data/a" });
    renderPage();
    await screen.findByTestId("graph-settings-window");
    fireEvent.click(screen.getByRole("button", { name: "隐藏设置窗口" }));
    expect(screen.queryByTestId("graph-settings-window")).toBeNull();
    expect(useGraphOptionsStore.getState().window.visible).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "显示设置窗口" }));
    expect(screen.getByTestId("graph-settings-window")).toBeTruthy();
  });

  it("refetches a remote graph after a switch of repository, and reuses a local one's cache", async () => {
    useRepository("remote", { projectId: "p" });
    renderPage();
    await screen.findByText("知识图谱没有可展示的笔记与链接。");
    const switched = { ...useDataSourceStore.getState().activeRepository!, id: "remote-2" };
    useDataSourceStore.setState({ activeRepository: switched });
    await waitFor(() => expect(shell.calls.filter((call) => call.name === "remote_knowledge_graph")).toHaveLength(2));
    expect(shell.calls.at(-1)?.args).toEqual({ refresh: true });

    useRepository("local", { rootPath: "/data/a" });
    await waitFor(() => expect(shell.calls.filter((call) => call.name === "analyze_vault_cached")).toHaveLength(1));
    expect(shell.calls.at(-1)?.args).toEqual({ root: "/data/a", force: false });
  });
});
