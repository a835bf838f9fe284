import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { printMarkdown } from "./print";

const printRoots = () => [...document.querySelectorAll(".markdown-print-root")];

describe("printMarkdown", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(window, "print").mockImplementation(() => {});
  });
  afterEach(() => {
    printRoots().forEach((root) => root.remove());
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("keeps the printed note in the page however long printing takes, until printing ends", () => {
    printMarkdown("long.md", "<p>First line.</p><p>Last line.</p>");
    expect(window.print).toHaveBeenCalledOnce();
    vi.advanceTimersByTime(10 * 60_000);
    expect(printRoots().map((root) => root.textContent)).toEqual(["long.mdFirst line.Last line."]);

    window.dispatchEvent(new Event("afterprint"));
    expect(printRoots()).toEqual([]);
  });

  it("replaces the element of a print whose end was never reported", () => {
    printMarkdown("first.md", "<p>One</p>");
    printMarkdown("second.md", "<p>Two</p>");
    expect(printRoots().map((root) => root.querySelector("h1")?.textContent)).toEqual(["second.md"]);
  });
});
