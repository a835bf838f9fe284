import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, type FakeShell } from "../testing/fakeShell";
import { registerDocumentHandle } from "../documents/documentHandles";
import { initialDataSourceState, useDataSourceStore, type FileList } from "../stores/dataSourceStore";
import { MISSING_ROOT_MESSAGE } from "../repository/adapters";
import { initialDocumentState, useDocumentStore } from "../stores/documentStore";
import { BROWSER_DEFAULT_CONFIG } from "../lib/commands/repositoryRecords";
import { fallbackRepository } from "../repository/repositories";
import { useAnalysisStore } from "../stores/analysisStore";
import { activateLink, openExternalUrl, openWikiTarget } from "./documentLinks";
import { setNavigator } from "../common/navigation";

const setNotes = (notes: Partial<FileList>) =>
  useDataSourceStore.setState((state) => ({ lists: { ...state.lists, docs: { ...state.lists.docs, ...notes } } }));
const entry = (path: string) => ({ name: path.split("/").pop()!, path, relativePath: path, size: 1, modifiedAt: null });
const notices = () => [...document.querySelectorAll("#brenlo-notices > div")].map((n) => [n.getAttribute("role"), n.textContent]);

let shell: FakeShell;
let opened: string[];
let clock = Date.parse("2026-12-14T09:00:00Z");

/** Each activation a second after the last, so that none counts as a repeated click. */
async function click(href: string) {
  clock += 1000;
  vi.setSystemTime(clock);
  await activateLink(href);
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  document.body.innerHTML = "";
  opened = [];
  setNavigator((to) => opened.push(to));
  shell = installFakeShell({ "opener|open_url": () => null });
  useDocumentStore.setState({ ...initialDocumentState(), path: "C:\\notes\\a\\b.md", source: "local" });
  useDataSourceStore.setState({
    ...initialDataSourceState(),
    config: BROWSER_DEFAULT_CONFIG,
  });
  setNotes({
    loaded: true,
    entries: [entry("C:/notes/c.md"), entry("C:/notes/a/d.md"), entry("C:/notes/a/Project Plan.md"), entry("c:/notes/a/sub/X.md")],
  });
});

afterEach(() => {
  vi.useRealTimers();
  setNavigator(null);
  shell.remove();
});

const route = (path: string, src = "local") => `/docs?${new URLSearchParams({ file: path, src })}`;

describe("activateLink", () => {
  it.each([
    ["../c", "C:/notes/c.md"],
    ["./d/", "C:/notes/a/d.md"],
    ["d.md#part", "C:/notes/a/d.md"],
  ])("opens the note %s points at when the list holds it", async (href, path) => {
    await click(href);
    expect(opened).toEqual([route(path)]);
  });

  it("keeps the open note's source", async () => {
    useDocumentStore.setState({ path: "proj/a/b.md", source: "remote" });
    setNotes({ entries: [entry("proj/c.md")] });
    await click("../c.md");
    expect(opened).toEqual([route("proj/c.md", "remote")]);
  });

  it("shows an error for a note the list lacks, and opens nothing", async () => {
    await click("../missing");
    expect(opened).toEqual([]);
    expect(notices()).toEqual([["alert", "链接指向的文档不存在：C:/notes/missing.md"]]);
  });

  it.each(["img/x.PNG", "/download/123", "//host/x"])("does nothing for %s", async (href) => {
    await click(href);
    expect(opened).toEqual([]);
    expect(shell.calls).toEqual([]);
    expect(notices()).toEqual([]);
  });

  it("tells that a relative link needs an open note", async () => {
    useDocumentStore.setState(initialDocumentState());
    await click("../c");
    expect(opened).toEqual([]);
    expect(notices()).toEqual([["status", "当前环境没有参照文档，无法打开相对链接：../c"]]);
  });

  it("loads the list first when it is not loaded, and assumes the note exists when loading fails", async () => {
    // The browser settings name no root folder, so listing the notes fails.
    setNotes({ loaded: false, entries: [] });
    await click("../nowhere");
    expect(useDataSourceStore.getState().error).toBe(MISSING_ROOT_MESSAGE);
    expect(opened).toEqual([route("C:/notes/nowhere.md")]);
  });

  it("assumes the note exists without a repository configuration", async () => {
    useDataSourceStore.setState({ config: null });
    setNotes({ entries: [] });
    await click("../c");
    expect(opened).toEqual([route("C:/notes/c.md")]);
  });

  it("scrolls the editor (else the view) to an anchor", async () => {
    const scrolled: string[] = [];
    const unregister = registerDocumentHandle("view", { scrollToHeading: (id) => scrolled.push(`view:${id}`) });
    await click("#intro-1");
    const unregisterEdit = registerDocumentHandle("edit", { scrollToHeading: (id) => scrolled.push(`edit:${id}`) });
    await click("#intro-1");
    unregister();
    unregisterEdit();
    expect(scrolled).toEqual(["view:intro-1", "edit:intro-1"]);
  });

  it("sends mail and web addresses to the system opener", async () => {
    await click("mailto:someone@example.org");
    await click(" https://example.org/x ");
    expect(shell.calls).toEqual([
      { name: "opener|open_url", args: { url: "mailto:someone@example.org" } },
      { name: "opener|open_url", args: { url: "https://example.org/x" } },
    ]);
  });

  it("ignores the same link activated again within 400 ms, and empty links", async () => {
    await click("../c");
    vi.setSystemTime(clock + 399);
    await activateLink("../c");
    vi.setSystemTime(clock + 400);
    await activateLink("../c");
    await click("   ");
    expect(opened).toEqual([route("C:/notes/c.md"), route("C:/notes/c.md")]);
  });
});

describe("openWikiTarget", () => {
  it.each([
    ["Project Plan", "C:/notes/a/Project Plan.md"],
    ["sub/x#part", "C:/notes/a/sub/x.md"],
  ])("opens %s next to the open note", async (target, path) => {
    await openWikiTarget(target);
    expect(opened).toEqual([route(path)]);
  });

  describe("a target that is not beside the note", () => {
    const analysis = (paths: string[]) => ({ root: "C:/notes", files: paths.map((path) => ({ path })), graph: {} });
    let vault: string[];
    beforeEach(() => {
      useAnalysisStore.getState().reset();
      vault = ["a/b.md", "people/Ann.md", "projects/alpha/plan.md", "projects/beta/plan.md"];
      shell.handle("analyze_vault_cached", () => analysis(vault));
      useDataSourceStore.setState({ activeRepository: { ...fallbackRepository("local"), id: "r", local: { rootPath: "C:/notes", ignore: [] } } });
    });
    const asked = () => shell.calls.filter((call) => call.name === "analyze_vault_cached").length;

    it.each([
      ["people/Ann", "C:/notes/people/Ann.md"],
      ["Ann", "C:/notes/people/Ann.md"],
      ["ann.md#intro", "C:/notes/people/Ann.md"],
      ["beta/plan", "C:/notes/projects/beta/plan.md"],
    ])("opens the note the vault's graph resolves %s to", async (target, path) => {
      await openWikiTarget(target);
      expect(opened).toEqual([route(path)]);
      expect(notices()).toEqual([]);
    });

    it("reads the stored analysis, and asks again only for a target it does not resolve", async () => {
      await openWikiTarget("Ann");
      await openWikiTarget("beta/plan");
      expect(asked()).toBe(1);
      vault = [...vault, "later/Bob.md"];
      await openWikiTarget("Bob");
      expect(asked()).toBe(2);
      expect(opened.at(-1)).toBe(route("C:/notes/later/Bob.md"));
    });

    it("says the note is missing when the graph leaves the link unresolved too", async () => {
      await openWikiTarget("Nobody");
      expect(opened).toEqual([]);
      expect(notices()).toEqual([["alert", "链接指向的文档不存在：C:/notes/a/Nobody.md"]]);
    });
  });

  it("does nothing for an empty target", async () => {
    await openWikiTarget(" #only ");
    expect(opened).toEqual([]);
    expect(notices()).toEqual([]);
  });
});

describe("openExternalUrl", () => {
  it("opens only the external schemes and swallows the opener's refusal", async () => {
    shell.handle("opener|open_url", () => {
      throw "no handler";
    });
    await openExternalUrl("javascript:alert(1)");
    await openExternalUrl("file:///etc/passwd");
    await expect(openExternalUrl("tel:123")).resolves.toBeUndefined();
    expect(shell.calls.map((call) => call.args.url)).toEqual(["tel:123"]);
  });

  it("opens a new window without opener outside the desktop shell", async () => {
    shell.remove();
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    await openExternalUrl("https://example.org");
    expect(open).toHaveBeenCalledWith("https://example.org", "_blank", "noopener,noreferrer");
  });
});
