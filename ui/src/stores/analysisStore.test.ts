import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeShell, type FakeShell } from "../testing/fakeShell";
import { fallbackRepository } from "../repository/repositories";
import type { RepositoryView } from "../lib/commands/repositoryRecords";
import { initialDataSourceState, useDataSourceStore } from "./dataSourceStore";
import { resetRepositoryScope } from "./repositoryScope";
import { useAnalysisStore } from "./analysisStore";

const local = (id: string): RepositoryView => ({ ...fallbackRepository("local"), id, local: { rootPath: `/data/${id}`, ignore: [] } });
const remote = (id: string): RepositoryView => {
  const repository = fallbackRepository("remote");
  return { ...repository, id, remote: { ...repository.remote, baseUrl: "http://127.0.0.1:9", projectId: id } };
};
const reply = (root: string, files: string[] = ["a.md"]) => ({ root, files: files.map((path) => ({ path })), graph: { edges: [] } });

/** A reply the test hands over when it chooses. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}

let shell: FakeShell;
const activate = (repository: RepositoryView | null) => useDataSourceStore.setState({ activeRepository: repository });
const analysisCalls = () => shell.calls.filter((call) => call.name === "analyze_vault_cached" || call.name === "remote_knowledge_graph");

beforeEach(() => {
  useDataSourceStore.setState(initialDataSourceState());
  useAnalysisStore.getState().reset();
  shell = installFakeShell({
    analyze_vault_cached: ({ root }) => reply(String(root)),
    remote_knowledge_graph: () => reply("remote-root", ["r.md"]),
  });
});
afterEach(() => shell.remove());

describe("analyzeActive", () => {
  it("asks the back end once per repository and answers later visits from the store", async () => {
    activate(local("a"));
    const first = await useAnalysisStore.getState().analyzeActive();
    const second = await useAnalysisStore.getState().analyzeActive();
    expect(second).toBe(first);
    expect(analysisCalls()).toEqual([{ name: "analyze_vault_cached", args: { root: "/data/a", force: false } }]);
    expect(useAnalysisStore.getState()).toMatchObject({ root: "/data/a", source: "offline", repositoryId: "a", loading: false });

    activate(local("b"));
    await useAnalysisStore.getState().analyzeActive();
    activate(local("a"));
    await useAnalysisStore.getState().analyzeActive();
    expect(analysisCalls()).toHaveLength(2);
    expect(useAnalysisStore.getState().result?.root).toBe("/data/a");
  });

  it("asks again with force, and passes the flag on", async () => {
    activate(remote("p"));
    await useAnalysisStore.getState().analyzeActive();
    await useAnalysisStore.getState().analyzeActive(true);
    expect(analysisCalls().map((call) => call.args)).toEqual([{ refresh: false }, { refresh: true }]);
    expect(useAnalysisStore.getState()).toMatchObject({ root: "remote-root", source: "remote" });
  });

  it("does not start a second request while one for the same repository runs", async () => {
    const pending = deferred<unknown>();
    shell.handle("analyze_vault_cached", () => pending.promise);
    activate(local("a"));
    const first = useAnalysisStore.getState().analyzeActive();
    await useAnalysisStore.getState().analyzeActive();
    pending.resolve(reply("/data/a"));
    await first;
    expect(analysisCalls()).toHaveLength(1);
  });

  it("drops an answer that arrives after the user moved to another repository", async () => {
    const slow = deferred<unknown>();
    shell.handle("analyze_vault_cached", ({ root }) => (root === "/data/a" ? slow.promise : reply(String(root))));
    activate(local("a"));
    const stale = useAnalysisStore.getState().analyzeActive();
    activate(local("b"));
    await useAnalysisStore.getState().analyzeActive();
    slow.resolve(reply("/data/a"));
    expect(await stale).toBeNull();
    expect(useAnalysisStore.getState()).toMatchObject({ repositoryId: "b", loading: false });
    expect(useAnalysisStore.getState().result?.root).toBe("/data/b");
    expect(useAnalysisStore.getState().resultsByRepo.a).toBeUndefined();
  });

  it("keeps the answer of a forced re-analysis, not that of an earlier request arriving before it", async () => {
    const earlier = deferred<unknown>();
    shell.handle("analyze_vault_cached", () => earlier.promise);
    activate(local("a"));
    const first = useAnalysisStore.getState().analyzeActive();
    const later = deferred<unknown>();
    shell.handle("analyze_vault_cached", () => later.promise);
    const second = useAnalysisStore.getState().analyzeActive(true);
    earlier.resolve(reply("/data/a", ["old.md"]));
    expect(await first).toBeNull();
    later.resolve(reply("/data/a", ["new.md"]));
    expect((await second)?.files.map((file) => file.path)).toEqual(["new.md"]);
    expect(useAnalysisStore.getState().result?.files.map((file) => file.path)).toEqual(["new.md"]);
  });

  it.each([
    ["the back end's error text", () => Promise.reject("参数不合法：资料库 Markdown 文件数 5001 超过上限 5000，不做链接分析"), "参数不合法：资料库 Markdown 文件数 5001 超过上限 5000，不做链接分析"],
    ["a malformed reply", () => ({ graph: {} }), "知识图谱数据格式异常：缺少 files 数组"],
  ])("keeps %s as the error and the other repositories' results", async (_name, handler, message) => {
    activate(local("b"));
    await useAnalysisStore.getState().analyzeActive();
    shell.handle("analyze_vault_cached", handler);
    activate(local("a"));
    expect(await useAnalysisStore.getState().analyzeActive()).toBeNull();
    expect(useAnalysisStore.getState()).toMatchObject({ loading: false, error: message, inflightKey: null });
    expect(useAnalysisStore.getState().resultsByRepo.b).toBeDefined();
  });

  it("says so when there is no repository", async () => {
    expect(await useAnalysisStore.getState().analyzeActive()).toBeNull();
    expect(useAnalysisStore.getState().error).toBe("数据源尚未就绪，请先在数据源设置中配置仓库");
  });
});

describe("clearFor", () => {
  it("drops the new repository's stored result when the frame switches repository", async () => {
    activate(local("a"));
    await useAnalysisStore.getState().analyzeActive();
    activate(local("b"));
    await useAnalysisStore.getState().analyzeActive();
    resetRepositoryScope("a");
    expect(useAnalysisStore.getState()).toMatchObject({ result: null, repositoryId: null });
    expect(Object.keys(useAnalysisStore.getState().resultsByRepo)).toEqual(["b"]);
    resetRepositoryScope(null);
    expect(Object.keys(useAnalysisStore.getState().resultsByRepo)).toEqual(["b"]);
  });
});
