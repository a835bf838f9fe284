import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, type FakeShell } from "../../testing/fakeShell";

// Fresh modules per test, so the history store reads local storage at creation as on a start.
async function freshStores() {
  vi.resetModules();
  const search = await import("./searchStore");
  const history = await import("./searchHistoryStore");
  const scope = await import("../../stores/repositoryScope");
  return { ...search, ...history, ...scope };
}

const reply = (keyword: string) => ({
  field: "line",
  hits: [{ path: `/v/${keyword}.md`, relativePath: `${keyword}.md`, name: `${keyword}.md`, matches: [{ line: 1, snippet: keyword, heading: null }], truncated: false }],
  truncated: false,
  skipped: 0,
  earlyStopped: false,
  timedOut: false,
  elapsedMs: 3,
});

/** Holds every run_search call until the test answers it. */
function pendingSearches(shell: FakeShell) {
  const waiting: Array<{ keyword: string; answer(value: unknown): void; fail(text: string): void }> = [];
  shell.handle("run_search", (args) => {
    const { keyword } = args.query as { keyword: string };
    return new Promise((answer, fail) => waiting.push({ keyword, answer, fail }));
  });
  return waiting;
}

let shell: FakeShell;
beforeEach(() => {
  localStorage.clear();
  shell = installFakeShell();
});
afterEach(() => shell.remove());

describe("useSearchStore", () => {
  it("sends only keyword, scope and field, and keeps the newest reply of a scope", async () => {
    const { useSearchStore } = await freshStores();
    const waiting = pendingSearches(shell);
    const first = useSearchStore.getState().search({ keyword: "alpha", scope: "markdown", field: "line" });
    const second = useSearchStore.getState().search({ keyword: "beta", scope: "markdown", field: "tag" });
    expect(shell.calls.map((call) => call.args)).toEqual([
      { query: { keyword: "alpha", scope: "markdown", field: "line" } },
      { query: { keyword: "beta", scope: "markdown", field: "tag" } },
    ]);
    expect(useSearchStore.getState().scopes.markdown.running).toBe(true);

    waiting[1].answer(reply("beta"));
    expect((await second)?.hits[0].name).toBe("beta.md");
    waiting[0].answer(reply("alpha"));
    expect(await first).toBeNull();
    const state = useSearchStore.getState().scopes.markdown;
    expect(state).toMatchObject({ running: false, error: null });
    expect(state.result?.hits[0].name).toBe("beta.md");
  });

  it("keeps the scopes apart", async () => {
    const { useSearchStore } = await freshStores();
    const waiting = pendingSearches(shell);
    const notes = useSearchStore.getState().search({ keyword: "alpha", scope: "markdown", field: "line" });
    const maps = useSearchStore.getState().search({ keyword: "plan", scope: "mindmap", field: "file" });
    waiting[0].answer(reply("alpha"));
    waiting[1].answer(reply("plan"));
    await Promise.all([notes, maps]);
    const { scopes } = useSearchStore.getState();
    expect(scopes.markdown.result?.hits[0].name).toBe("alpha.md");
    expect(scopes.mindmap.result?.hits[0].name).toBe("plan.md");
  });

  it("shows a failure instead of the old result, and ignores a stale failure", async () => {
    const { useSearchStore } = await freshStores();
    const waiting = pendingSearches(shell);
    const ok = useSearchStore.getState().search({ keyword: "alpha", scope: "markdown", field: "line" });
    waiting[0].answer(reply("alpha"));
    await ok;

    const stale = useSearchStore.getState().search({ keyword: "x", scope: "markdown", field: "line" });
    const failing = useSearchStore.getState().search({ keyword: "y", scope: "markdown", field: "line" });
    waiting[1].fail("参数不合法：旧的");
    expect(await stale).toBeNull();
    expect(useSearchStore.getState().scopes.markdown.error).toBeNull();
    waiting[2].fail("参数不合法：缺少搜索关键词");
    expect(await failing).toBeNull();
    expect(useSearchStore.getState().scopes.markdown).toEqual({ running: false, result: null, error: "参数不合法：缺少搜索关键词" });
  });

  it("refuses a reply of the wrong shape as an error", async () => {
    const { useSearchStore } = await freshStores();
    shell.handle("run_search", () => ({ ...reply("a"), hits: [{ path: 1 }] }));
    await useSearchStore.getState().search({ keyword: "a", scope: "markdown", field: "line" });
    expect(useSearchStore.getState().scopes.markdown.error).toBe("搜索结果格式异常：path 不是文本");
  });

  it("a repository switch clears both scopes and drops the reply still on its way", async () => {
    const { useSearchStore, resetRepositoryScope } = await freshStores();
    const waiting = pendingSearches(shell);
    const done = useSearchStore.getState().search({ keyword: "alpha", scope: "mindmap", field: "file" });
    waiting[0].answer(reply("alpha"));
    await done;
    const late = useSearchStore.getState().search({ keyword: "beta", scope: "mindmap", field: "file" });

    resetRepositoryScope("repo-2");
    const idle = { running: false, result: null, error: null };
    expect(useSearchStore.getState().scopes).toEqual({ markdown: idle, mindmap: idle });
    waiting[1].answer(reply("beta"));
    expect(await late).toBeNull();
    expect(useSearchStore.getState().scopes.mindmap).toEqual(idle);
  });
});

describe("useSearchHistoryStore", () => {
  it("keeps one entry per scope, field and keyword, newest first, ten at most", async () => {
    const { useSearchHistoryStore } = await freshStores();
    const { addHistory } = useSearchHistoryStore.getState();
    addHistory("markdown", "alpha", "file");
    addHistory("markdown", " Alpha ", "line");
    addHistory("markdown", "  ", "line");
    addHistory("markdown", "ALPHA", "file");
    addHistory("mindmap", "alpha", "file");
    const ids = (scope: "markdown" | "mindmap") => useSearchHistoryStore.getState().history[scope].map((entry) => entry.id);
    expect(ids("markdown")).toEqual(["markdown:file:alpha", "markdown:line:alpha"]);
    expect(useSearchHistoryStore.getState().history.markdown[0].keyword).toBe("ALPHA");
    expect(ids("mindmap")).toEqual(["mindmap:file:alpha"]);

    for (let index = 1; index <= 10; index += 1) addHistory("markdown", `k${index}`, "line");
    expect(ids("markdown")).toHaveLength(10);
    expect(ids("markdown")[0]).toBe("markdown:line:k10");
    expect(ids("markdown")).not.toContain("markdown:line:alpha");
  });

  it("is stored under its key and read back on the next start, dropping malformed entries", async () => {
    const first = await freshStores();
    first.useSearchHistoryStore.getState().addHistory("markdown", "tag alpha", "tag");
    const stored = JSON.parse(localStorage.getItem("brenlo:search-history") ?? "null");
    expect(stored).toMatchObject({ version: 0, state: { history: { markdown: [{ id: "markdown:tag:tag alpha", keyword: "tag alpha", field: "tag" }], mindmap: [] } } });
    expect(Object.keys(stored.state)).toEqual(["history"]);

    const good = { id: "markdown:line:x", keyword: "x", field: "line", at: 1 };
    const many = Array.from({ length: 12 }, (_, index) => ({ ...good, id: `mindmap:file:${index}` }));
    localStorage.setItem(
      "brenlo:search-history",
      JSON.stringify({ version: 0, state: { history: { markdown: [null, "x", { id: 3, keyword: "y" }, { id: "a" }, good], mindmap: many } } }),
    );
    const second = await freshStores();
    const { history } = second.useSearchHistoryStore.getState();
    expect(history.markdown).toEqual([good]);
    expect(history.mindmap).toHaveLength(10);

    localStorage.setItem("brenlo:search-history", JSON.stringify({ version: 0, state: { history: "broken" } }));
    expect((await freshStores()).useSearchHistoryStore.getState().history).toEqual({ markdown: [], mindmap: [] });
  });
});
