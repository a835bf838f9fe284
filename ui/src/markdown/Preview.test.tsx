import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { preferViewHandle } from "../documents/documentHandles";
import { Preview } from "./Preview";

const links = vi.hoisted(() => ({ activateLink: vi.fn(async () => {}), openWikiTarget: vi.fn(async () => {}) }));
vi.mock("../links/documentLinks", () => links);

const diagrams = vi.hoisted(() => ({ renderDiagramBlocks: vi.fn(async () => {}) }));
vi.mock("./diagrams/renderDiagramBlocks", () => diagrams);

const note = [
  "---",
  "title: hidden",
  "---",
  "# Intro",
  "",
  "[[Project Plan|plan]] [web](https://example.org) [rel](../c) [top](#intro-1) [enc](#%E5%85%A5%E9%97%A8)",
  "",
  "# Intro",
  "",
  "# 入门",
].join("\n");

let scrolled: string[];

beforeEach(() => {
  scrolled = [];
  Element.prototype.scrollIntoView = function (this: Element) {
    scrolled.push(this.id);
  };
  links.activateLink.mockClear();
  links.openWikiTarget.mockClear();
  diagrams.renderDiagramBlocks.mockClear();
});
afterEach(cleanup);

const linkNamed = (container: HTMLElement, text: string) =>
  [...container.querySelectorAll("a")].find((anchor) => anchor.textContent === text)!;

describe("Preview", () => {
  it("renders the text without its front matter in the note's frame", () => {
    const { container } = render(<Preview content={note} className="h-full" />);
    const scroller = container.firstElementChild!;
    expect(scroller.className).toContain("markdown-preview selectable");
    expect(scroller.className).toContain("h-full");
    expect(scroller.querySelector(".markdown-body.prose.prose-slate")).not.toBeNull();
    expect(container.textContent).not.toContain("hidden");
    expect([...container.querySelectorAll("h1")].map((heading) => heading.id)).toEqual(["user-content-intro", "user-content-intro-1", "user-content-入门"]);
  });

  it("hands wiki links, note links and web links to link handling and scrolls anchors itself", () => {
    const { container } = render(<Preview content={note} />);
    for (const text of ["plan", "web", "rel", "top", "enc"]) {
      expect(fireEvent.click(linkNamed(container, text))).toBe(false);
    }
    expect(links.openWikiTarget.mock.calls).toEqual([["Project Plan"]]);
    expect(links.activateLink.mock.calls).toEqual([["https://example.org"], ["../c"]]);
    expect(scrolled).toEqual(["user-content-intro-1", "user-content-入门"]);
  });

  it("offers a copy of its container with the whole note for printing and scrolls each outline entry to its own heading", () => {
    const { container } = render(<Preview content={note} />);
    const handle = preferViewHandle()!;
    const printed = handle.getPrintRoot!()!;
    expect(printed).not.toBe(container.firstElementChild);
    expect(printed.className).toBe((container.firstElementChild as HTMLElement).className);
    expect([...printed.querySelectorAll(".markdown-body > h1")].map((heading) => heading.id)).toEqual(["user-content-intro", "user-content-intro-1", "user-content-入门"]);
    handle.scrollToHeading!("intro-1");
    handle.scrollToHeading!("Intro");
    handle.scrollToHeading!("%E5%85%A5%E9%97%A8");
    handle.scrollToHeading!("%zz");
    expect(scrolled).toEqual(["user-content-intro-1", "user-content-intro", "user-content-入门"]);
  });

  it("shows a long note's start first and the whole note a moment later, or at once when it is printed", () => {
    vi.useFakeTimers();
    try {
      const sections = Array.from({ length: 400 }, (_, n) => `## Part ${n}\n\n${"word ".repeat(40)}\n`).join("\n");
      const headings = (root: Element) => root.querySelectorAll("h2").length;
      const { container, rerender } = render(<Preview content={sections} />);
      const scroller = container.firstElementChild!;
      expect(scroller.getAttribute("aria-busy")).toBe("true");
      expect(headings(scroller)).toBeLessThan(100);
      expect(headings(preferViewHandle()!.getPrintRoot!()!)).toBe(400);
      act(() => vi.runAllTimers());
      expect(scroller.hasAttribute("aria-busy")).toBe(false);
      expect(headings(scroller)).toBe(400);
      // A new text of the note on show is taken whole.
      rerender(<Preview content={`${sections}\n## Part 400\n`} />);
      expect(headings(scroller)).toBe(401);
    } finally {
      vi.useRealTimers();
    }
  });

  it("leaves the view slot when unmounted", () => {
    render(<Preview content="# A" />);
    expect(preferViewHandle()).not.toBeNull();
    cleanup();
    expect(preferViewHandle()).toBeNull();
  });

  it("draws diagrams once, 30 ms after the last of quick successive changes", () => {
    vi.useFakeTimers();
    try {
      const { rerender } = render(<Preview content="```mermaid\nA\n```" />);
      act(() => vi.advanceTimersByTime(20));
      rerender(<Preview content="```mermaid\nB\n```" />);
      act(() => vi.advanceTimersByTime(29));
      expect(diagrams.renderDiagramBlocks).not.toHaveBeenCalled();
      act(() => vi.advanceTimersByTime(1));
      expect(diagrams.renderDiagramBlocks).toHaveBeenCalledOnce();
    } finally {
      vi.useRealTimers();
    }
  });

  it("reports ready once and the scroll ratio on every scroll", () => {
    const onReady = vi.fn();
    const ratios: number[] = [];
    const { container, rerender } = render(<Preview content="# A" onReady={onReady} onScrollRatio={(ratio) => ratios.push(ratio)} />);
    rerender(<Preview content="# B" onReady={onReady} onScrollRatio={(ratio) => ratios.push(ratio)} />);
    const scroller = container.firstElementChild as HTMLElement;
    fireEvent.scroll(scroller);
    Object.defineProperties(scroller, { scrollHeight: { value: 1100 }, clientHeight: { value: 100 }, scrollTop: { value: 250 } });
    fireEvent.scroll(scroller);
    expect(onReady).toHaveBeenCalledOnce();
    expect(ratios).toEqual([0, 0.25]);
  });
});
