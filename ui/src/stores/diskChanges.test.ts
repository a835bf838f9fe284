import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { fallbackRepository } from "../repository/repositories";
import type { RepositoryView } from "../lib/commands/repositoryRecords";
import { installFakeShell, type FakeShell } from "../testing/fakeShell";
import { initialDataSourceState, useDataSourceStore } from "./dataSourceStore";
import { diskChangeStep, useDiskChangePromptStore, type DiskChangeChoice } from "./diskChanges";
import { initialDocumentState, useDocumentStore } from "./documentStore";

describe("what a change on disk leads to", () => {
  it.each([
    { seen: "1:a", disk: "1:a", edits: true, step: "keep" },
    { seen: "1:a", disk: "2:b", edits: false, step: "reload" },
    { seen: "1:a", disk: "2:b", edits: true, step: "ask" },
    // Not a local note read with a version, or a file that could not be read again: left alone.
    { seen: null, disk: "2:b", edits: true, step: "keep" },
    { seen: "1:a", disk: null, edits: false, step: "keep" },
  ] as const)("read as $seen, on disk $disk, unsaved edits $edits: $step", ({ seen, disk, edits, step }) => {
    expect(diskChangeStep(seen, disk, edits)).toBe(step);
  });
});

// A note on a fake disk that another program may change: the back end's version check is the
// real one's in small (the version is the text itself).
let shell: FakeShell;
let onDisk: { content: string; writable: boolean };
const local: RepositoryView = { ...fallbackRepository("local"), id: "L", local: { rootPath: "/notes", ignore: [] } };
const store = () => useDocumentStore.getState();
const PATH = "/notes/a.md";

function otherProgramWrites(content: string) {
  onDisk.content = content;
}

// The answerers a test set up and that were never asked: each test ends them, so that none answers
// a question of a later test.
const answerers = new Set<() => void>();

/** Answers the next question about a change on disk with `choice` once it is asked. */
function answerWhenAsked(choice: DiskChangeChoice): { asked: () => boolean } {
  let asked = false;
  const unsubscribe = useDiskChangePromptStore.subscribe((state) => {
    if (state.asking === null) return;
    asked = true;
    stop();
    queueMicrotask(() => state.answer(choice));
  });
  const stop = () => {
    unsubscribe();
    answerers.delete(stop);
  };
  answerers.add(stop);
  return { asked: () => asked };
}

beforeEach(async () => {
  onDisk = { content: "mine\n", writable: true };
  useDocumentStore.setState(initialDocumentState());
  useDataSourceStore.setState({ ...initialDataSourceState(), activeRepository: local });
  shell = installFakeShell({
    read_document: ({ path }) => ({
      path,
      name: "a.md",
      content: onDisk.content,
      size: onDisk.content.length,
      modified_at: "t0",
      version: `v:${onDisk.content}`,
      writable: onDisk.writable,
    }),
    write_document: ({ path, content, expectedVersion }) => {
      if (expectedVersion !== undefined && expectedVersion !== `v:${onDisk.content}`) {
        throw `参数不合法：文件已被其他程序修改，未保存：${path}`;
      }
      onDisk.content = String(content);
      return { path, name: "a.md", size: 1, saved_at: "t1", version: `v:${onDisk.content}` };
    },
  });
  await store().openFileRef({ name: "a.md", path: PATH, size: 0, modifiedAt: null }, "local", "L");
});
afterEach(() => {
  answerers.forEach((stop) => stop());
  // A question a test left open would make the next one answered "cancel" at once.
  if (useDiskChangePromptStore.getState().asking !== null) useDiskChangePromptStore.getState().answer("cancel");
  shell.remove();
});

const writes = () => shell.calls.filter((call) => call.name === "write_document").map((call) => call.args);

describe("saving a note another program changed", () => {
  it("names the version it read, and the next save names the version it wrote", async () => {
    store().updateMarkdown("mine, edited\n");
    await store().saveDocument("mine, edited\n");
    await store().saveDocument("again\n");
    expect(writes()).toEqual([
      { path: PATH, content: "mine, edited\n", expectedVersion: "v:mine\n" },
      { path: PATH, content: "again\n", expectedVersion: "v:mine, edited\n" },
    ]);
    expect(onDisk.content).toBe("again\n");
  });

  it.each([
    { choice: "reload", disk: "mine\ntheirs\n", shown: "mine\ntheirs\n", dirty: false },
    { choice: "overwrite", disk: "typed\n", shown: "typed\n", dirty: false },
    { choice: "cancel", disk: "mine\ntheirs\n", shown: "typed\n", dirty: true },
  ] as const)("with unsaved edits asks; $choice leaves $disk on disk", async ({ choice, disk, shown, dirty }) => {
    otherProgramWrites("mine\ntheirs\n");
    store().updateMarkdown("typed\n");
    const prompt = answerWhenAsked(choice);
    const revision = store().revision;
    await store().saveDocument("typed\n");
    expect(prompt.asked()).toBe(true);
    expect(onDisk.content).toBe(disk);
    expect(store()).toMatchObject({ content: shown, isDirty: dirty, saving: false, error: null });
    // A reload gives the editors the text on disk; the other answers leave them as they are.
    expect(store().revision).toBe(choice === "reload" ? revision + 1 : revision);
    expect(store().version).toBe(choice === "cancel" ? "v:mine\n" : `v:${disk}`);
  });

  it("without edits of the user's reads the note again and writes nothing", async () => {
    otherProgramWrites("mine\ntheirs\n");
    const prompt = answerWhenAsked("overwrite");
    await store().saveDocument("mine\n");
    expect(prompt.asked()).toBe(false);
    expect(onDisk.content).toBe("mine\ntheirs\n");
    expect(store()).toMatchObject({ content: "mine\ntheirs\n", baseline: "mine\ntheirs\n", isDirty: false });
  });

  it("overwrites only what the user was shown: a change made while asked is caught again", async () => {
    otherProgramWrites("theirs 1\n");
    store().updateMarkdown("typed\n");
    let asked = 0;
    const unsubscribe = useDiskChangePromptStore.subscribe((state) => {
      if (state.asking === null) return;
      asked += 1;
      if (asked === 1) otherProgramWrites("theirs 2\n");
      queueMicrotask(() => state.answer(asked === 1 ? "overwrite" : "cancel"));
    });
    await store().saveDocument("typed\n");
    unsubscribe();
    expect(asked).toBe(2);
    expect(onDisk.content).toBe("theirs 2\n");
    expect(store()).toMatchObject({ content: "typed\n", isDirty: true });
  });
});

describe("when the window regains the focus", () => {
  it.each([
    { change: null, edits: false, asked: false, shown: "mine\n" },
    { change: "mine\ntheirs\n", edits: false, asked: false, shown: "mine\ntheirs\n" },
    { change: "mine\ntheirs\n", edits: true, asked: true, shown: "typed\n" },
  ] as const)("changed on disk to $change, edits $edits: asked $asked", async ({ change, edits, asked, shown }) => {
    if (change !== null) otherProgramWrites(change);
    if (edits) store().updateMarkdown("typed\n");
    const prompt = answerWhenAsked("cancel");
    await store().checkDiskChange();
    expect(prompt.asked()).toBe(asked);
    expect(store().content).toBe(shown);
    expect(writes()).toEqual([]);
  });

  it("asks about typing that came in while the note was read again, rather than dropping it", async () => {
    otherProgramWrites("mine\ntheirs\n");
    const prompt = answerWhenAsked("cancel");
    const checked = store().checkDiskChange();
    store().updateMarkdown("typed\n");
    await checked;
    expect(prompt.asked()).toBe(true);
    expect(store()).toMatchObject({ content: "typed\n", isDirty: true });
  });
});

it("shows a note the user may not write as read-only", async () => {
  expect(store().readOnly).toBe(false);
  onDisk.writable = false;
  await store().openFileRef({ name: "a.md", path: PATH, size: 0, modifiedAt: null }, "local", "L");
  expect(store().readOnly).toBe(true);
});

it("follows a change of the note's mode alone when the window regains the focus", async () => {
  onDisk.writable = false;
  await store().checkDiskChange();
  expect(store()).toMatchObject({ readOnly: true, content: "mine\n" });
  onDisk.writable = true;
  await store().checkDiskChange();
  expect(store().readOnly).toBe(false);
});
