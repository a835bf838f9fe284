import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createRef } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "../../i18n/I18nProvider";
import { useLocaleStore } from "../../i18n/localeStore";
import { defaultGraphOptions } from "./graphOptions";
import { useGraphOptionsStore } from "./graphOptionsStore";
import { GraphSettingsWindow } from "./GraphSettingsWindow";
import { KEYWORD_DELAY_MS } from "./useDebouncedKeyword";
import { draggedAnchor, shownPosition } from "./windowPosition";

beforeAll(() => {
  vi.stubGlobal("ResizeObserver", class { observe() {} disconnect() {} });
});
beforeEach(() => {
  useLocaleStore.setState({ locale: "zh-CN" });
  useGraphOptionsStore.setState(defaultGraphOptions());
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const renderWindow = () =>
  render(
    <I18nProvider>
      <GraphSettingsWindow containerRef={createRef<HTMLElement>()} />
    </I18nProvider>,
  );
const keyword = () => useGraphOptionsStore.getState().filter.keyword;
const search = () => screen.getByLabelText("搜索文件") as HTMLInputElement;

describe("GraphSettingsWindow", () => {
  it("writes the keyword 500 ms after the last keystroke", () => {
    renderWindow();
    fireEvent.change(search(), { target: { value: "al" } });
    act(() => vi.advanceTimersByTime(KEYWORD_DELAY_MS - 1));
    fireEvent.change(search(), { target: { value: "alpha" } });
    act(() => vi.advanceTimersByTime(KEYWORD_DELAY_MS - 1));
    expect(keyword()).toBe("");
    act(() => vi.advanceTimersByTime(1));
    expect(keyword()).toBe("alpha");
  });

  it("writes a waiting edit at once when it closes", () => {
    const view = renderWindow();
    fireEvent.change(search(), { target: { value: "beta" } });
    view.unmount();
    expect(keyword()).toBe("beta");
  });

  it("takes a keyword changed elsewhere unless an edit is waiting", () => {
    renderWindow();
    act(() => useGraphOptionsStore.getState().setFilter({ keyword: "outside" }));
    expect(search().value).toBe("outside");
    fireEvent.change(search(), { target: { value: "mine" } });
    act(() => useGraphOptionsStore.getState().setFilter({ keyword: "other" }));
    expect(search().value).toBe("mine");
  });

  it("shows created notes only as the inverse of the broken-link filter, and collapses sections", () => {
    renderWindow();
    fireEvent.click(screen.getByRole("switch", { name: "仅显示已创建的笔记" }));
    expect(useGraphOptionsStore.getState().filter.broken).toBe(false);
    expect(screen.getByRole("switch", { name: "仅显示已创建的笔记" }).getAttribute("aria-checked")).toBe("true");

    fireEvent.click(screen.getByRole("button", { name: "收起力度" }));
    expect(useGraphOptionsStore.getState().window.sections.forces).toBe(false);
    expect(screen.queryByLabelText("库里重力")).toBeNull();
    expect(screen.getByRole("button", { name: "展开力度" })).toBeTruthy();
  });
});

describe("window position", () => {
  const container = { width: 800, height: 600 };
  const window = { width: 240, height: 400 };

  it.each([
    ["the default anchor", { right: 16, top: 16 }, { x: 544, y: 16 }],
    ["an anchor past the left edge", { right: 700, top: 16 }, { x: 16, y: 16 }],
    ["an anchor below the container", { right: 16, top: 900 }, { x: 544, y: 584 }],
  ])("%s", (_name, anchor, expected) => {
    expect(shownPosition(anchor, container, window)).toEqual(expected);
  });

  it("anchors a dragged window by its distance from the right edge", () => {
    expect(draggedAnchor({ x: 300, y: 120 }, { x: 20, y: 10 }, container, window)).toEqual({ right: 280, top: 110 });
    expect(draggedAnchor({ x: 790, y: -50 }, { x: 20, y: 10 }, container, window)).toEqual({ right: 16, top: 0 });
  });
});
