import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { showNotice } from "./notice";

const shown = () => [...document.querySelectorAll("#brenlo-notices > div")].map((n) => [n.getAttribute("role"), n.textContent]);

beforeEach(() => {
  vi.useFakeTimers({ now: new Date("2026-12-14T09:00:00Z") });
  document.body.innerHTML = "";
});
afterEach(() => vi.useRealTimers());

describe("showNotice", () => {
  it("shows errors as alerts and the rest as status, then removes them after their time", () => {
    showNotice("保存失败", "error");
    showNotice("已保存");
    showNotice("稍后", "info", 10_000);
    expect(shown()).toEqual([["alert", "保存失败"], ["status", "已保存"], ["status", "稍后"]]);
    vi.advanceTimersByTime(3200 + 220);
    expect(shown()).toEqual([["status", "稍后"]]);
    vi.advanceTimersByTime(10_000);
    expect(shown()).toEqual([]);
  });

  it("drops the same message repeated within 800 ms", () => {
    showNotice("发现新版本 0.2.0");
    vi.advanceTimersByTime(799);
    showNotice("发现新版本 0.2.0");
    expect(shown()).toHaveLength(1);
    vi.advanceTimersByTime(1);
    showNotice("发现新版本 0.2.0");
    expect(shown()).toHaveLength(2);
  });
});
