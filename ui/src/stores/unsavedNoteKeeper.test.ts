import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, type FakeShell } from "../testing/fakeShell";

// The modules keep state of their own (what was kept, how the page started): each test takes
// them fresh.
type Keeper = typeof import("./unsavedNoteKeeper");
type Restore = typeof import("./unsavedNoteRestore");
type Documents = typeof import("./documentStore");
type Navigation = typeof import("../common/navigation");

interface StoredNote {
  content: string;
  baseHash: string;
  reopen: boolean;
  keptAt: number;
}

let shell: FakeShell;
let stored: Map<string, StoredNote>;
let keeper: Keeper;
let restore: Restore;
let documents: Documents;
let navigation: Navigation;
let stops: Array<() => void>;

const id = (args: Record<string, unknown>) => `${String(args.repositoryId)}|${String(args.path)}`;
const notices = () => [...document.querySelectorAll("#brenlo-notices > div")].map((notice) => notice.textContent);

function fakeStore(): FakeShell {
  let clock = 0;
  return installFakeShell({
    keep_unsaved_note: (args) => {
      stored.set(id(args), {
        content: String(args.content),
        baseHash: String(args.baseHash),
        reopen: args.reopen !== false,
        keptAt: ++clock,
      });
      return null;
    },
    read_unsaved_note: (args) => {
      const note = stored.get(id(args));
      return note
        ? { repository_id: args.repositoryId, path: args.path, content: note.content, base_hash: note.baseHash, kept_at: note.keptAt, reopen: note.reopen }
        : null;
    },
    list_unsaved_notes: () =>
      [...stored.entries()]
        .sort((a, b) => b[1].keptAt - a[1].keptAt)
        .map(([key, note]) => {
          const [repository_id, path] = key.split("|");
          return { repository_id, path, size: note.content.length, kept_at: note.keptAt, reopen: note.reopen };
        }),
    drop_unsaved_note: (args) => {
      stored.delete(id(args));
      return null;
    },
  });
}

/** Opens a note as the document store does after a read. */
function open(path: string, text: string, repositoryId: string | null = "repo-1") {
  documents.useDocumentStore.setState((state) => ({
    ...documents.closedDocumentState(),
    path,
    repositoryId,
    name: path.split("/").pop() ?? path,
    baseline: text,
    content: text,
    revision: state.revision + 1,
  }));
}

const type = (text: string) => documents.useDocumentStore.getState().updateMarkdown(text);
/** Lets the text rest and every keep, drop and read reach the back end (notices stay up). */
const settled = async () => {
  await vi.advanceTimersByTimeAsync(keeper.KEEP_DELAY_MS);
  await keeper.afterKeptChanges(async () => {});
  await vi.advanceTimersByTimeAsync(keeper.KEEP_DELAY_MS);
  await keeper.afterKeptChanges(async () => {});
};

beforeEach(async () => {
  vi.useFakeTimers();
  vi.resetModules();
  stored = new Map();
  shell = fakeStore();
  keeper = await import("./unsavedNoteKeeper");
  restore = await import("./unsavedNoteRestore");
  documents = await import("./documentStore");
  navigation = await import("../common/navigation");
  stops = [];
});

afterEach(() => {
  stops.forEach((stop) => stop());
  shell.remove();
  vi.useRealTimers();
  document.body.innerHTML = "";
});

describe("keeping the open note's unsaved text", () => {
  beforeEach(() => void stops.push(keeper.startKeepingUnsavedText()));

  it("keeps the text once it rests, under the note's repository and path, with the hash of what it started from", async () => {
    open("/v/a.md", "on disk");
    type("on disk, t");
    type("on disk, typed");
    await settled();
    expect(shell.calls.filter((call) => call.name === "keep_unsaved_note").map((call) => call.args)).toEqual([
      { repositoryId: "repo-1", path: "/v/a.md", content: "on disk, typed", baseHash: keeper.textHash("on disk"), reopen: true },
    ]);
  });

  it.each([
    ["saved", () => documents.useDocumentStore.setState((state) => ({ baseline: state.content, isDirty: false }))],
    ["typed back to what was read", () => type("on disk")],
    ["left for another note", () => open("/v/b.md", "b")],
    ["closed", () => documents.useDocumentStore.getState().closeDocument()],
  ])("drops the kept text once the note is %s", async (_case, change) => {
    open("/v/a.md", "on disk");
    type("typed");
    await settled();
    expect(stored.has("repo-1|/v/a.md")).toBe(true);
    change();
    await settled();
    expect([...stored.keys()]).toEqual([]);
  });

  it.each([
    ["a note outside any repository", () => open("/elsewhere/a.md", "x", null)],
    ["the sample", () => documents.useDocumentStore.getState().openSampleDocument()],
  ])("keeps nothing of %s", async (_case, openIt) => {
    openIt();
    type("typed");
    await settled();
    expect(shell.calls.map((call) => call.name)).toEqual([]);
  });

  it("drops what it kept when the user lets the text go, and keeps nothing it had still to keep", async () => {
    open("/v/a.md", "on disk");
    type("typed");
    await settled();
    type("typed more");
    await keeper.forgetUnsavedText();
    await settled();
    expect([...stored.keys()]).toEqual([]);
  });

  it("tells texts apart by their hash", () => {
    expect(keeper.textHash("")).toBe("811c9dc5");
    expect(new Set(["a", "b", "ab", "ba", "日记", "# a\n"].map(keeper.textHash)).size).toBe(6);
  });
});

describe("offering kept text back", () => {
  const keptBefore = (path: string, content: string, base: string, reopen = true, repositoryId = "repo-1") =>
    stored.set(`${repositoryId}|${path}`, { content, baseHash: keeper.textHash(base), reopen, keptAt: stored.size + 1 });

  it.each([
    ["unchanged on disk", "on disk", "已恢复「a.md」未保存的修改"],
    ["changed on disk since", "changed by another program", "已恢复「a.md」未保存的修改。此后该文档在磁盘上已被修改：保存将覆盖那次修改。"],
  ])("opens a note %s with the kept text, unsaved, and says so", async (_case, onDisk, notice) => {
    keptBefore("/v/a.md", "typed before the crash", "on disk");
    stops.push(restore.startUnsavedTextSafety());
    open("/v/a.md", onDisk);
    const revision = documents.useDocumentStore.getState().revision;
    await settled();
    const state = documents.useDocumentStore.getState();
    expect([state.content, state.baseline, state.isDirty]).toEqual(["typed before the crash", onDisk, true]);
    expect(state.revision).toBe(revision + 1);  // the editors are made again from it
    expect(notices()).toEqual([notice]);
    expect(stored.get("repo-1|/v/a.md")?.content).toBe("typed before the crash");  // kept until saved or dropped
  });

  it("offers nothing to a note reloaded to drop its edits, nor text the note already holds, nor over text typed meanwhile", async () => {
    stops.push(restore.startUnsavedTextSafety());
    open("/v/a.md", "on disk");
    type("mine");
    await settled();
    open("/v/a.md", "theirs");  // read again: the kept text goes before the reopened note asks for it
    await settled();
    expect(documents.useDocumentStore.getState().content).toBe("theirs");

    keptBefore("/v/same.md", "already on disk", "older");
    open("/v/same.md", "already on disk");
    await settled();
    expect(documents.useDocumentStore.getState().isDirty).toBe(false);
    expect(stored.has("repo-1|/v/same.md")).toBe(false);

    keptBefore("/v/b.md", "kept", "b");
    open("/v/b.md", "b");
    type("typed at once");
    await settled();
    expect(documents.useDocumentStore.getState().content).toBe("typed at once");
  });

  it("after a crash or a kill, opens the last note typed in of the active repository", async () => {
    const routes: string[] = [];
    navigation.setNavigator((to) => routes.push(to));
    keptBefore("/v/other-repo.md", "x", "", true, "repo-2");
    keptBefore("/v/old.md", "x", "");
    keptBefore("/v/last.md", "x", "");
    keptBefore("/v/held-later.md", "x", "", false);
    stops.push(restore.startUnsavedTextSafety());
    restore.notePageStart("ended");
    const { useDataSourceStore } = await import("./dataSourceStore");
    useDataSourceStore.setState({ activeRepository: { id: "repo-1", kind: "local" } as never });
    await settled();
    expect(routes).toEqual(["/docs?file=%2Fv%2Flast.md&src=local&repo=repo-1"]);
  });

  it.each(["memory", "stopped"])("after a page ended on purpose (%s), opens nothing and holds every kept text for its note", async (reason) => {
    const routes: string[] = [];
    navigation.setNavigator((to) => routes.push(to));
    keptBefore("/v/a.md", "typed", "a");
    stops.push(restore.startUnsavedTextSafety());
    restore.notePageStart(reason);
    const { useDataSourceStore } = await import("./dataSourceStore");
    useDataSourceStore.setState({ activeRepository: { id: "repo-1", kind: "local" } as never });
    await settled();
    expect(routes).toEqual([]);
    expect(stored.get("repo-1|/v/a.md")).toMatchObject({ content: "typed", reopen: false });
    open("/v/a.md", "a");
    await settled();
    expect(documents.useDocumentStore.getState()).toMatchObject({ content: "typed", isDirty: true });
  });
});
