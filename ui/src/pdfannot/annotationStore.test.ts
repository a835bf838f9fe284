// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { AnnotationStore, HISTORY_LIMIT } from "./annotationStore";

const note = (page: number, text: string) => ({ type: "note" as const, page, x: 1, y: 2, text, color: "#a5d6a7" });

describe("AnnotationStore", () => {
  it("adds, updates and removes with undo and redo, notifying the page that changed", () => {
    let now = 1000;
    const store = new AnnotationStore(() => now);
    const pages: Array<number | undefined> = [];
    store.onChange((page) => pages.push(page));

    const record = store.add(note(2, "first"));
    expect(record).toMatchObject({ createdAt: 1000, updatedAt: 1000, page: 2, text: "first" });
    expect(record.id).toMatch(/^a[0-9a-z]+$/);
    now = 2000;
    expect(store.update(record.id, { text: "second" })).toBe(true);
    expect(store.get(record.id)).toMatchObject({ text: "second", createdAt: 1000, updatedAt: 2000 });

    expect(store.undo()).toBe(true);
    expect(store.get(record.id)?.text).toBe("first");
    expect(store.redo()).toBe(true);
    expect(store.get(record.id)?.text).toBe("second");

    expect(store.remove(record.id)).toBe(true);
    expect(store.getAll()).toEqual([]);
    expect(store.undo()).toBe(true);
    expect(store.getPage(2)).toHaveLength(1);
    expect(pages).toEqual([2, 2, 2, undefined, 2, 2]);

    expect(store.remove("missing")).toBe(false);
    expect(store.update("missing", { text: "x" })).toBe(false);
  });

  it("keeps at most 100 commands to undo, and a new change empties the redo stack", () => {
    const store = new AnnotationStore();
    for (let i = 0; i <= HISTORY_LIMIT; i += 1) store.add(note(1, String(i)));
    let undone = 0;
    while (store.undo()) undone += 1;
    expect(undone).toBe(HISTORY_LIMIT);
    expect(store.size).toBe(1);
    store.redo();
    store.add(note(1, "new"));
    expect(store.canRedo()).toBe(false);
  });

  it("loads a document in place of everything, skipping entries without a numeric page", () => {
    const store = new AnnotationStore(() => 5);
    store.add(note(1, "old"));
    const loaded = store.load(
      { annotations: [note(3, "a"), null, { page: "2", type: "note" }, { id: "kept", page: 1, type: "ink", extra: 7 }], lastModified: "2026-01-31T08:05:09.000Z" },
      { touch: false },
    );
    expect(loaded).toBe(2);
    expect(store.getAll().map((record) => record.text ?? record.id)).toEqual(["a", "kept"]);
    expect(store.get("kept")).toMatchObject({ extra: 7 });
    expect(store.lastModified).toBe(Date.parse("2026-01-31T08:05:09.000Z"));
    expect(store.canUndo()).toBe(false);
    expect(() => store.load({})).toThrow("批注文件格式不正确：缺少 annotations 数组");
  });

  it("clears records, history and the change time", () => {
    const store = new AnnotationStore();
    const listener = vi.fn();
    store.add(note(1, "x"));
    store.onChange(listener);
    store.clear();
    expect([store.size, store.canUndo(), store.lastModified]).toEqual([0, false, null]);
    expect(listener).toHaveBeenCalledWith(undefined);
  });
});
