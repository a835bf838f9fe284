// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AnnotationStore } from "./annotationStore";
import { AUTOSAVE_DELAY_MS, AnnotationPersistence, RETRY_DELAY_MS, type SaveState } from "./persistence";
import type { SavePayload } from "./transport";

function setUp({ open = true } = {}) {
  const store = new AnnotationStore();
  const saves: string[] = [];
  const unwaited: string[] = [];
  let failWith: string | null = null;
  let release: (() => void) | null = null;
  let holdNext = false;
  const states: SaveState[] = [];
  const failures: string[] = [];
  const transport = {
    saveAnnotations: async (payload: SavePayload) => {
      if (holdNext) {
        holdNext = false;
        await new Promise<void>((resolve) => (release = resolve));
      }
      saves.push(payload.annotations);
      if (failWith) throw new Error(failWith);
    },
    saveWithoutWaiting: (payload: SavePayload) => unwaited.push(payload.annotations),
  };
  const persistence = new AnnotationPersistence(store, transport, {
    payload: () => (open ? { furl: "/dataapi/document/1", filename: "a.pdf", annotations: String(store.size) } : null),
    onState: (state) => states.push(state),
    onSaveFailed: (message) => failures.push(message),
    onSaveRecovered: () => failures.push("recovered"),
  });
  const note = () => store.add({ type: "note", page: 1, x: 0, y: 0, text: "n" });
  return {
    store, persistence, saves, unwaited, states, failures, note,
    fail: (message: string | null) => (failWith = message),
    hold: () => (holdNext = true),
    release: () => release?.(),
  };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("AnnotationPersistence", () => {
  it("saves once, 8 s after the last of many edits", async () => {
    const page = setUp();
    page.persistence.restoreSettled();
    for (let i = 0; i < 20; i += 1) {
      page.note();
      await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS - 1);
    }
    expect(page.saves).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(page.saves).toEqual(["20"]);
    expect(page.persistence.unsaved).toBe(false);
  });

  it("saves nothing before the restore settled, so a failed restore cannot wipe the service", async () => {
    const page = setUp();
    page.note();
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS * 3);
    expect(page.saves).toEqual([]);
    expect(page.states.at(-1)).toBe("notRestored");
    expect(await page.persistence.flush()).toMatchObject({ ok: false });
    page.persistence.pageHidden();
    expect(page.unwaited).toEqual([]);

    page.persistence.restoreSettled();
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS);
    expect(page.saves).toEqual(["1"]);
  });

  it("tells the user once of a failed save, keeps the changes unsaved and retries", async () => {
    const page = setUp();
    page.persistence.restoreSettled();
    page.fail("远程服务不可用");
    page.note();
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS);
    expect(page.failures).toEqual(["远程服务不可用"]);
    expect(page.persistence.unsaved).toBe(true);
    expect(page.states.at(-1)).toBe("failed");

    await vi.advanceTimersByTimeAsync(RETRY_DELAY_MS);
    expect(page.saves).toHaveLength(2);
    expect(page.failures).toEqual(["远程服务不可用"]);

    page.fail(null);
    await vi.advanceTimersByTimeAsync(RETRY_DELAY_MS);
    expect(page.saves).toHaveLength(3);
    expect(page.failures).toEqual(["远程服务不可用", "recovered"]);
    expect(page.states.at(-1)).toBe("saved");
  });

  it("folds a save asked for while one runs into one more, which carries the later edits", async () => {
    const page = setUp();
    page.persistence.restoreSettled();
    page.note();
    page.hold();
    const first = page.persistence.save();
    page.note();
    const flushed = page.persistence.flush();
    page.release();
    expect(await flushed).toEqual({ ok: true });
    await first;
    expect(page.saves).toEqual(["1", "2"]);
    expect(page.persistence.unsaved).toBe(false);
  });

  it("answers a flush of an unopened document at once, and reports a failing one", async () => {
    expect(await setUp({ open: false }).persistence.flush()).toEqual({ ok: true });
    const page = setUp();
    page.persistence.restoreSettled();
    page.fail("HTTP 500");
    page.note();
    expect(await page.persistence.flush()).toEqual({ ok: false, message: "HTTP 500" });
  });

  it("sends a pending save at once when the page is hidden, and nothing without one", async () => {
    const page = setUp();
    page.persistence.restoreSettled();
    page.persistence.pageHidden();
    expect(page.unwaited).toEqual([]);
    page.note();
    page.persistence.pageHidden();
    expect(page.unwaited).toEqual(["1"]);
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS);
    expect(page.saves).toEqual([]);
  });

  it("does not count changes made while loading as edits", async () => {
    const page = setUp();
    page.persistence.loading = true;
    page.store.load({ annotations: [{ page: 1, type: "note" }] });
    page.persistence.loading = false;
    page.persistence.restoreSettled();
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS);
    expect(page.saves).toEqual([]);
    expect(page.persistence.unsaved).toBe(false);
  });
});
