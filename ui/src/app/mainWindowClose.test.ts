import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeShell, type FakeShell } from "../testing/fakeShell";
import { closedDocumentState, useDocumentStore } from "../stores/documentStore";
import { useUnsavedPromptStore, type UnsavedAnswer } from "../stores/unsavedPromptStore";
import { isQuitKey, watchMainWindowClose } from "./mainWindowClose";

let shell: FakeShell;
let stop: () => void;

function openDirtyNote(repositoryId: string | null = "repo-1") {
  useDocumentStore.setState({
    ...closedDocumentState(),
    path: "/v/a.md",
    repositoryId,
    name: "a.md",
    baseline: "on disk",
    content: "typed",
    isDirty: true,
  });
}

/** Asks to close the main window as the shell does and answers the question with `answer`. */
async function closeAnswering(answer: UnsavedAnswer | null): Promise<void> {
  const closed = shell.requestClose("main");
  await Promise.resolve();
  if (answer !== null) {
    expect(useUnsavedPromptStore.getState()).toMatchObject({ asking: true, reason: "close" });
    useUnsavedPromptStore.getState().answer(answer);
  }
  await closed;
}

const destroyed = () => shell.calls.some((call) => call.name === "window:destroy:main");

beforeEach(() => {
  shell = installFakeShell({
    write_document: (args) => {
      if (args.content === "fails") throw "磁盘已满";
      return { path: args.path, name: "a.md", saved_at: "2026-12-17 10:00:00" };
    },
    drop_unsaved_note: () => null,
  });
  stop = watchMainWindowClose();
});

afterEach(() => {
  stop();
  shell.remove();
  useDocumentStore.setState({ ...closedDocumentState() });
});

describe("closing the main window", () => {
  it("closes at once without unsaved changes", async () => {
    await closeAnswering(null);
    expect(useUnsavedPromptStore.getState().asking).toBe(false);
    expect(destroyed()).toBe(true);
  });

  it("keeps the window and the text on cancel", async () => {
    openDirtyNote();
    await closeAnswering("cancel");
    expect(destroyed()).toBe(false);
    expect(useDocumentStore.getState()).toMatchObject({ content: "typed", isDirty: true });
  });

  it("drops the kept text and closes on don't save", async () => {
    openDirtyNote();
    await closeAnswering("discard");
    expect(shell.calls.map((call) => call.name)).toEqual(["drop_unsaved_note", "window:destroy:main"]);
  });

  it("saves first on save, and stays open with the error when the save fails", async () => {
    openDirtyNote(null);  // a plain local file: saved without a repository
    useDocumentStore.setState({ content: "fails" });
    await closeAnswering("save");
    expect(destroyed()).toBe(false);
    expect(useDocumentStore.getState().error).toContain("磁盘已满");
  });
});

describe("the quit key", () => {
  it.each([
    [{ key: "q", ctrlKey: true }, true],
    [{ key: "Q", ctrlKey: true }, true],
    [{ key: "q", ctrlKey: true, shiftKey: true }, false],
    [{ key: "q", ctrlKey: true, altKey: true }, false],
    [{ key: "q" }, false],
    [{ key: "w", ctrlKey: true }, false],
  ])("%o quits: %s", (keys, quits) => {
    expect(isQuitKey({ ctrlKey: false, shiftKey: false, altKey: false, metaKey: false, ...keys })).toBe(quits);
  });

  it("asks the window to close", () => {
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "q", ctrlKey: true }));
    expect(shell.calls.map((call) => call.name)).toEqual(["window:close"]);
  });
});
