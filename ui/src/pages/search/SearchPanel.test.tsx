import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { setNavigator } from "../../common/navigation";
import { I18nProvider } from "../../i18n/I18nProvider";
import { useLocaleStore } from "../../i18n/localeStore";
import type { SearchScope } from "../../lib/commands/search";
import { fallbackRepository } from "../../repository/repositories";
import type { RepositoryView } from "../../lib/commands/repositoryRecords";
import { useDataSourceStore } from "../../stores/dataSourceStore";
import { installFakeShell, type FakeShell } from "../../testing/fakeShell";
import { useSearchHistoryStore } from "./searchHistoryStore";
import { useSearchStore } from "./searchStore";
import { SearchPanel } from "./SearchPanel";

let shell: FakeShell;
let routes: string[];

const remote: RepositoryView = { ...fallbackRepository("remote"), id: "R" };

const match = (line: number | null, snippet: string) => ({ line, snippet, heading: null });
const reply = {
  field: "line",
  hits: [
    {
      path: "/vault/notes/alpha.md",
      relativePath: "notes/alpha.md",
      name: "alpha.md",
      matches: [match(3, "alpha <b>one</b>"), match(7, "two alpha"), match(9, "three"), match(12, "four"), match(20, "five")],
      truncated: false,
    },
    { path: "/vault/tags.md", relativePath: "tags.md", name: "tags.md", matches: [match(null, "alpha, beta")], truncated: false },
  ],
  truncated: false,
  skipped: 0,
  earlyStopped: false,
  timedOut: false,
  elapsedMs: 1,
};

function renderPanel(scope: SearchScope) {
  render(
    <I18nProvider>
      <SearchPanel scope={scope} />
    </I18nProvider>,
  );
  return screen.getByPlaceholderText("输入并开始搜索......") as HTMLInputElement;
}

// A busy machine may take its time; nothing here waits on the clock for its outcome.
const PATIENCE = { timeout: 10000 };

async function submit(input: HTMLInputElement, text: string) {
  fireEvent.change(input, { target: { value: text } });
  fireEvent.keyDown(input, { key: "Enter" });
  await waitFor(() => expect(useSearchStore.getState().scopes.markdown.running || useSearchStore.getState().scopes.mindmap.running).toBe(false), PATIENCE);
}

const drawnHits = () => screen.findAllByTestId("search-hit", {}, PATIENCE);

beforeEach(() => {
  localStorage.clear();
  useLocaleStore.setState({ locale: "zh-CN" });
  useSearchStore.getState().reset("markdown");
  useSearchStore.getState().reset("mindmap");
  useSearchHistoryStore.setState({ history: { markdown: [], mindmap: [] } });
  useDataSourceStore.setState({ activeRepository: null, config: null });
  routes = [];
  setNavigator((to) => routes.push(to));
  shell = installFakeShell({ run_search: () => reply });
});

afterEach(() => {
  vi.restoreAllMocks();
  cleanup();
  setNavigator(null);
  shell.remove();
});

describe("SearchPanel", () => {
  it("searches the prefixed field, lists the hits with marked terms, and records the search", async () => {
    const input = renderPanel("markdown");
    await submit(input, "Tag : alpha");
    expect(shell.calls.at(-1)?.args).toEqual({ query: { keyword: "alpha", scope: "markdown", field: "tag" } });
    // The list is drawn as a deferred update, after the reply has been stored.
    const [first, second] = await drawnHits();
    expect(screen.getByText("2 项结果")).toBeTruthy();
    expect(first.title).toBe("notes/alpha.md");
    expect(within(first).getByText("L3")).toBeTruthy();
    expect(within(first).queryByText("L12")).toBeNull();
    expect(within(first).getByText("还有 2 条命中")).toBeTruthy();
    // The snippet's markup stays text, and only the keyword is marked.
    expect(first.querySelector("b")).toBeNull();
    expect(first.textContent).toContain("<b>one</b>");
    expect([...first.querySelectorAll("mark")].map((mark) => mark.textContent)).toEqual(["alpha", "alpha", "alpha"]);
    expect(second.textContent).toBe("tags.md" + "alpha, beta");

    // The history keeps the field the back end actually searched.
    expect(useSearchHistoryStore.getState().history.markdown.map((entry) => entry.id)).toEqual(["markdown:line:alpha"]);
  });

  it("opens a note with the active repository's source, and a mind map in the map editor", async () => {
    useDataSourceStore.setState({ activeRepository: remote });
    const notes = renderPanel("markdown");
    await submit(notes, "alpha");
    fireEvent.click((await drawnHits())[0]);
    expect(routes).toEqual(["/docs?file=%2Fvault%2Fnotes%2Falpha.md&src=remote&repo=R"]);
    cleanup();

    const maps = renderPanel("mindmap");
    await submit(maps, "tag:x");
    expect(shell.calls.at(-1)?.args).toEqual({ query: { keyword: "tag:x", scope: "mindmap", field: "file" } });
    fireEvent.click((await drawnHits())[1]);
    expect(routes.at(-1)).toBe("/mindmap?file=%2Fvault%2Ftags.md");
  });

  it("fills the input from a field option or a recent search without searching", async () => {
    useSearchHistoryStore.getState().addHistory("markdown", "安装", "section");
    const input = renderPanel("markdown");
    fireEvent.change(input, { target: { value: "something typed" } });
    fireEvent.mouseDown(input);
    const dropdown = screen.getByTestId("search-dropdown");
    expect(within(dropdown).getByText("当前：line: 以行为单位搜索关键词")).toBeTruthy();

    fireEvent.click(within(dropdown).getByText("section:"));
    expect(input.value).toBe("section:");
    expect(screen.queryByTestId("search-dropdown")).toBeNull();

    fireEvent.mouseDown(input);
    fireEvent.mouseDown(input);
    fireEvent.click(screen.getByTestId("search-history-entry"));
    expect(input.value).toBe("section:安装");
    expect(shell.calls.filter((call) => call.name === "run_search")).toHaveLength(0);

    fireEvent.mouseDown(input);
    fireEvent.mouseDown(input);
    fireEvent.click(screen.getByRole("button", { name: "清除搜索历史" }));
    expect(useSearchHistoryStore.getState().history.markdown).toEqual([]);
  });

  it("shows the rebuild text while the back end rebuilds the index, and a failure in place of the hits", async () => {
    let finish: (value: unknown) => void = () => {};
    shell.handle("run_search", () => new Promise((resolve) => (finish = resolve)));
    const input = renderPanel("markdown");
    fireEvent.change(input, { target: { value: "alpha" } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect((await screen.findByRole("status", {}, PATIENCE)).textContent).toBe("搜索中，请稍等...");
    act(() => shell.emit("search-index-rebuild", true));
    expect(screen.getByRole("status").textContent).toBe("分析中，请等待...");
    await act(async () => finish(reply));
    expect(screen.queryByRole("status")).toBeNull();
    expect(await drawnHits()).toHaveLength(2);

    shell.handle("run_search", () => Promise.reject("参数不合法：缺少搜索关键词"));
    await submit(input, "beta");
    expect(screen.getByRole("alert").textContent).toBe("参数不合法：缺少搜索关键词");
    expect(screen.queryAllByTestId("search-hit")).toHaveLength(0);
    expect(useSearchHistoryStore.getState().history.markdown.map((entry) => entry.keyword)).toEqual(["alpha"]);
  });
});

describe("a long hit list", () => {
  it("draws ten hits with the result and twenty more a frame", async () => {
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
    const many = Array.from({ length: 100 }, (_, index) => ({ ...reply.hits[1], path: `/vault/${index}.md`, name: `${index}.md` }));
    shell.handle("run_search", () => ({ ...reply, hits: many }));
    const input = renderPanel("markdown");
    await submit(input, "alpha");
    expect(screen.getByText("100 项结果")).toBeTruthy();
    const drawn = [screen.getAllByTestId("search-hit").length];
    while (frames.length > 0) {
      act(() => frames.splice(0).forEach((callback) => callback(0)));
      drawn.push(screen.getAllByTestId("search-hit").length);
    }
    expect(drawn).toEqual([10, 30, 50, 70, 90, 100]);
    expect(screen.getAllByTestId("search-hit").at(-1)?.textContent).toContain("99.md");
  });
});
