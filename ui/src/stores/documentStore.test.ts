import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { fallbackRepository } from "../repository/repositories";
import { unconfiguredRemote, type RepositoryView } from "../lib/commands/repositoryRecords";
import { installFakeShell, type FakeShell } from "../testing/fakeShell";
import { initialDataSourceState, useDataSourceStore } from "./dataSourceStore";
import {
  DRAFT_KEPT_NOTE,
  FOREIGN_NOTE_MESSAGE,
  FOREIGN_SAVE_MESSAGE,
  initialDocumentState,
  NOTHING_KEPT_NOTE,
  useDocumentStore,
} from "./documentStore";
import { confirmLeavingRepositoryScope } from "./repositoryScope";
import { useUnsavedPromptStore } from "./unsavedPromptStore";

let shell: FakeShell;

const local: RepositoryView = { ...fallbackRepository("local"), id: "L", local: { rootPath: "/notes", ignore: [] } };
const remote: RepositoryView = {
  ...fallbackRepository("remote"),
  id: "R",
  remote: { ...fallbackRepository("remote").remote, baseUrl: "http://h", projectId: "p1" },
};

const store = () => useDocumentStore.getState();
const fileRef = (path: string) => ({ name: path.split("/").pop()!, path, size: 0, modifiedAt: null });
const commands = () => shell.calls.map((call) => call.name);

function useRepository(repository: RepositoryView) {
  useDataSourceStore.setState({ activeRepository: repository });
}

beforeEach(() => {
  useDocumentStore.setState(initialDocumentState());
  useDataSourceStore.setState(initialDataSourceState());
  shell = installFakeShell({
    read_document: ({ path }) => ({ path, name: "a.md", content: "# A\n", size: 4, modified_at: "t0" }),
    write_document: ({ path }) => ({ path, name: String(path).split("/").pop(), size: 1, saved_at: "t1" }),
    remote_read_file: ({ path }) => ({ path, name: "r.md", content: "remote", size: 6, modified_at: null }),
  });
});
afterEach(() => shell.remove());

describe("opening", () => {
  it("reads a listed note of the active repository", async () => {
    useRepository(local);
    await store().openFileRef(fileRef("/notes/a.md"), "local", "L");
    expect(store()).toMatchObject({
      path: "/notes/a.md",
      source: "local",
      repositoryId: "L",
      projectId: null,
      baseline: "# A\n",
      content: "# A\n",
      isDirty: false,
      modifiedAt: "t0",
      revision: 1,
      opening: false,
    });
  });

  it("a note named before the repository is known opens once it is, settings read first or not; none known says so", async () => {
    useDataSourceStore.setState({ loadingConfig: true });
    const opened = store().openFileRef(fileRef("/notes/a.md"), "local", "L");
    await Promise.resolve();
    expect(store()).toMatchObject({ opening: true, error: null });
    // The settings come back before the repository list: their own repository is not the note's.
    useDataSourceStore.setState({ loadingConfig: false, config: { mode: "offline", offline: { rootPath: "/notes", ignore: [] }, ...unconfiguredRemote("") } });
    await Promise.resolve();
    expect(store()).toMatchObject({ opening: true, error: null });
    useDataSourceStore.getState().setActiveRepository(local);
    await opened;
    expect(store()).toMatchObject({ path: "/notes/a.md", opening: false, error: null });

    useDocumentStore.setState(initialDocumentState());
    useDataSourceStore.setState({ ...initialDataSourceState(), loadingConfig: true });
    const refused = store().openFileRef(fileRef("/notes/a.md"), "local", null);
    useDataSourceStore.getState().repositoryListUnreadable();
    useDataSourceStore.setState({ loadingConfig: false, error: "读取配置失败" });
    await refused;
    expect(store()).toMatchObject({ path: null, opening: false, error: "数据源尚未就绪，请先在数据源设置中配置仓库" });
  });

  it("refuses a note of another repository without reading it", async () => {
    useRepository(local);
    await store().openFileRef(fileRef("/notes/a.md"), "local", "other");
    expect(store()).toMatchObject({ path: null, opening: false, error: FOREIGN_NOTE_MESSAGE });
    expect(commands()).toEqual([]);
  });

  it("shows a failed read and keeps the note that was open", async () => {
    useRepository(local);
    await store().openFileRef(fileRef("/notes/a.md"), "local", null);
    shell.handle("read_document", () => {
      throw "读取文件失败（/notes/b.md）：No such file";
    });
    await store().openFileRef(fileRef("/notes/b.md"), "local", null);
    expect(store()).toMatchObject({ path: "/notes/a.md", opening: false, error: "读取文件失败（/notes/b.md）：No such file" });
  });

  it.each([
    ["read", () => store().openFileRef(fileRef("/notes/c.md"), "local", null), "/notes/c.md"],
    ["the sample", async () => store().openSampleDocument(), null],
  ])("keeps the note asked for last (%s) when an earlier read comes back after it", async (_case, openLast, shown) => {
    useRepository(local);
    let answerSlowRead: () => void = () => {};
    shell.handle("read_document", ({ path }) =>
      path === "/notes/slow.md"
        ? new Promise((resolve) => (answerSlowRead = () => resolve({ path, name: "slow.md", content: "slow", size: 4, modified_at: null })))
        : { path, name: "c.md", content: "# C\n", size: 4, modified_at: null });
    const slow = store().openFileRef(fileRef("/notes/slow.md"), "local", null);
    await openLast();
    answerSlowRead();
    await slow;
    expect(store()).toMatchObject({ path: shown, opening: false });
    expect(store().content).not.toBe("slow");
  });
});

describe("editing and saving a local note", () => {
  beforeEach(async () => {
    useRepository(local);
    await store().openFileRef(fileRef("/notes/a.md"), "local", "L");
  });

  it("is dirty while the text differs from the baseline", () => {
    store().updateMarkdown("# A!\n");
    expect(store().isDirty).toBe(true);
    store().updateMarkdown("# A\n");
    expect(store().isDirty).toBe(false);
  });

  it("counts as dirty from an edit until the edited text arrives, which decides", () => {
    store().markEdited();
    expect(store()).toMatchObject({ isDirty: true, content: "# A\n" });
    // Typed and undone before the text was taken: the same text as read.
    store().updateMarkdown("# A\n");
    expect(store().isDirty).toBe(false);
    store().markEdited();
    store().updateMarkdown("# A?\n");
    expect(store()).toMatchObject({ isDirty: true, content: "# A?\n" });
  });

  it("writes the given text and moves the baseline to it", async () => {
    store().updateMarkdown("# A!\n");
    await store().saveDocument("# A!\n");
    expect(shell.calls.at(-1)).toEqual({ name: "write_document", args: { path: "/notes/a.md", content: "# A!\n" } });
    expect(store()).toMatchObject({ baseline: "# A!\n", isDirty: false, saving: false, savedAt: "t1", modifiedAt: "t1" });
  });

  it("keeps the note dirty and shows the failure when the write fails", async () => {
    shell.handle("write_document", () => {
      throw "写入文件失败：Permission denied";
    });
    store().updateMarkdown("changed");
    await store().saveDocument("changed");
    expect(store()).toMatchObject({ isDirty: true, saving: false, error: "写入文件失败：Permission denied" });
  });

  it("never writes into another repository than the note's", async () => {
    useRepository({ ...local, id: "L2" });
    await store().saveDocument("x");
    expect(store().error).toBe(FOREIGN_SAVE_MESSAGE);
    expect(commands()).not.toContain("write_document");
  });
});

describe("saving a remote note", () => {
  beforeEach(async () => {
    useRepository(remote);
    await store().openFileRef(fileRef("notes/r.md"), "remote", "R");
    store().updateMarkdown("edited");
  });

  it("writes through the service and drops the pending entry it created", async () => {
    const entry = { name: "r.md", path: "notes/r.md", relativePath: "notes/r.md", size: 0, modifiedAt: null };
    useDataSourceStore.getState().addPending("docs", entry);
    shell.handle("remote_write_file", () => ({ saved_at: "t2" }));
    await store().saveDocument("edited");
    expect(store()).toMatchObject({ isDirty: false, savedAt: "t2", projectId: "p1" });
    expect(useDataSourceStore.getState().lists.docs.pending.size).toBe(0);
  });

  it.each([
    ["kept as a draft", () => ({ id: "d1", project_id: "p1", path: "notes/r.md", size: 6, created_at: "t" }), `远端不可达${DRAFT_KEPT_NOTE}`],
    [
      "kept nowhere",
      () => {
        throw "写入草稿失败：disk full";
      },
      `写入草稿失败：disk full${NOTHING_KEPT_NOTE}`,
    ],
  ])("reports a failed write whose text was %s, and stays dirty", async (_case, draft, message) => {
    shell.handle("remote_write_file", () => {
      throw "远端不可达";
    });
    shell.handle("save_offline_draft", draft);
    await store().saveDocument("edited");
    expect(store()).toMatchObject({ isDirty: true, saving: false, error: message });
  });

  it("after Save As is the local copy: a later Save writes the copy, not the remote note", async () => {
    shell.handle("pick_save_path", () => "/tmp/copy.md");
    await store().saveDocumentAs("edited");
    expect(store()).toMatchObject({ path: "/tmp/copy.md", name: "copy.md", source: "local", repositoryId: null, projectId: null, isDirty: false });
    store().updateMarkdown("edited again");
    await store().saveDocument("edited again");
    expect(shell.calls.at(-1)).toEqual({ name: "write_document", args: { path: "/tmp/copy.md", content: "edited again" } });
    expect(commands()).not.toContain("remote_write_file");
  });
});

describe("paths and repositories", () => {
  it.each([
    ["/n/a.md", "/n/a.md", "/n/b.md", "/n/b.md", "b.md"],
    ["/n/sub/a.md", "/n/sub", "/n/dir", "/n/dir/a.md", "a.md"],
    ["C:\\n\\sub\\a.md", "C:\\n\\sub", "C:\\n\\x", "C:\\n\\x\\a.md", "a.md"],
    ["/n/subway/a.md", "/n/sub", "/n/dir", "/n/subway/a.md", "a.md"],
  ])("renaming %j's %j to %j leaves %j", (open, oldPath, newPath, path, name) => {
    useDocumentStore.setState({ path: open, name: "a.md" });
    store().remapActivePath(oldPath, newPath);
    expect(store()).toMatchObject({ path, name });
  });

  it("closes a note of another repository, never a browser note or a plain local file", () => {
    useDocumentStore.setState({ path: "/n/a.md", repositoryId: "A", revision: 3 });
    store().closeIfNotInRepository("A");
    expect(store().path).toBe("/n/a.md");
    store().closeIfNotInRepository("B");
    expect(store()).toMatchObject({ path: null, repositoryId: null, revision: 3 });
    useDocumentStore.setState({ path: "/tmp/copy.md", repositoryId: null });
    store().closeIfNotInRepository("B");
    expect(store().path).toBe("/tmp/copy.md");
  });
});

describe("leaving the repository with unsaved changes", () => {
  beforeEach(async () => {
    useRepository(local);
    await store().openFileRef(fileRef("/notes/a.md"), "local", "L");
    store().updateMarkdown("unsaved");
  });

  async function leave(answer: "save" | "discard" | "cancel") {
    const leaving = confirmLeavingRepositoryScope();
    await Promise.resolve();
    expect(useUnsavedPromptStore.getState().asking).toBe(true);
    useUnsavedPromptStore.getState().answer(answer);
    return leaving;
  }

  it("asks, and cancel keeps the app in the repository with the text", async () => {
    expect(await leave("cancel")).toBe(false);
    expect(store()).toMatchObject({ content: "unsaved", isDirty: true });
  });

  it("goes on after don't-save, and after a save that worked", async () => {
    expect(await leave("discard")).toBe(true);
    expect(await leave("save")).toBe(true);
    expect(shell.calls.at(-1)).toEqual({ name: "write_document", args: { path: "/notes/a.md", content: "unsaved" } });
  });

  it("stays when the save fails", async () => {
    shell.handle("write_document", () => {
      throw "写入文件失败";
    });
    expect(await leave("save")).toBe(false);
    expect(store().isDirty).toBe(true);
  });

  it("does not ask without unsaved changes", async () => {
    store().updateMarkdown("# A\n");
    expect(await confirmLeavingRepositoryScope()).toBe(true);
    expect(useUnsavedPromptStore.getState().asking).toBe(false);
  });
});
