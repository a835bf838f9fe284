// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createTextReporter, REPORT_DELAY_MS } from "./textReporter";

describe("an editor's text reported once typing pauses", () => {
  let text: string;
  let take: ReturnType<typeof vi.fn<() => string>>;
  let reported: string[];
  let edits: number;
  const makeReporter = () =>
    createTextReporter(
      take,
      (value) => reported.push(value),
      () => edits++,
    );

  beforeEach(() => {
    vi.useFakeTimers();
    text = "a";
    take = vi.fn(() => text);
    reported = [];
    edits = 0;
  });
  afterEach(() => vi.useRealTimers());

  it("marks every change at once and takes the text once, after the last change", () => {
    const reporter = makeReporter();
    for (const next of ["ab", "abc", "abcd"]) {
      text = next;
      reporter.changed();
      vi.advanceTimersByTime(REPORT_DELAY_MS - 1);
    }
    expect(edits).toBe(3);
    expect(take).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(reported).toEqual(["abcd"]);
    expect(take).toHaveBeenCalledTimes(1);
  });

  it("flushes a pending change at once and only once; without one it reports nothing", () => {
    const reporter = makeReporter();
    reporter.flush();
    expect(reported).toEqual([]);
    text = "ab";
    reporter.changed();
    reporter.flush();
    vi.advanceTimersByTime(REPORT_DELAY_MS * 2);
    reporter.flush();
    expect(reported).toEqual(["ab"]);
  });

  it("forgets a cancelled change", () => {
    const reporter = makeReporter();
    reporter.changed();
    reporter.cancel();
    vi.advanceTimersByTime(REPORT_DELAY_MS * 2);
    reporter.flush();
    expect(reported).toEqual([]);
  });
});
