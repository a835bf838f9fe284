import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeShell, type FakeShell } from "../testing/fakeShell";
import { useThemeStore } from "./themeStore";
import { openViewerWindow, viewerWindowLabel, viewerWindowUrl } from "./viewerWindows";

describe("viewerWindowLabel", () => {
  // Reference values computed apart from this code with unbounded integers taken modulo 2^32;
  // they must never change between releases, or a later open would not find the earlier window.
  // The long path overflows 32 bits many times and lands above 2^31 (a negative signed value).
  it.each([
    ["", "mdview-45h"],
    ["a", "mdview-3t3a"],
    ["notes/a.md", "mdview-1uqhyot"],
    ["/home/user/vault/a long folder name/一个很长的中文文件名.md", "mdview-1y2w4jo"],
  ])("labels %j as %s", (path, label) => {
    expect(viewerWindowLabel(path)).toBe(label);
  });

  it("hashes UTF-16 code units, so an astral character counts as two", () => {
    expect(viewerWindowLabel("😀")).toBe(viewerWindowLabel("\ud83d\ude00"));
    expect(viewerWindowLabel("😀")).not.toBe(viewerWindowLabel("\ud83d"));
  });
});

describe("viewerWindowUrl", () => {
  it("encodes the path and names the repository only when known", () => {
    expect(viewerWindowUrl("a b/笔记&x.md", "local", "r1")).toBe(
      "/mdview.html?path=a+b%2F%E7%AC%94%E8%AE%B0%26x.md&src=local&repo=r1",
    );
    expect(viewerWindowUrl("x.md", "remote")).toBe("/mdview.html?path=x.md&src=remote");
  });
});

describe("openViewerWindow", () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell();
    document.body.innerHTML = "";
  });
  afterEach(() => shell.remove());

  const windowCalls = () => shell.calls.map((call) => call.name).filter((name) => name.startsWith("window:"));

  it("creates the window once and focuses it on the second open", async () => {
    useThemeStore.setState({ resolved: "dark" });
    await openViewerWindow("/vault/sub\\Note.md", "local", "r1");
    await openViewerWindow("/vault/sub\\Note.md", "local", "r1");
    const label = viewerWindowLabel("/vault/sub\\Note.md");
    expect(windowCalls()).toEqual([`window:create:${label}`, `window:focus:${label}`]);
    expect(shell.calls[0]?.args).toEqual({
      url: "/mdview.html?path=%2Fvault%2Fsub%5CNote.md&src=local&repo=r1",
      title: "查看 - Note.md",
      width: 1100,
      height: 760,
      decorations: false,
      shadow: true,
      backgroundColor: [30, 30, 30, 255],
    });
  });

  it("refuses an eleventh viewer window with a notice while ten are open", async () => {
    shell.windowLabels = ["main", "pdfannot-1", ...Array.from({ length: 9 }, (_, i) => `mdview-${i}`)];
    await openViewerWindow("tenth.md", "remote");
    await openViewerWindow("eleventh.md", "remote");
    expect(windowCalls()).toEqual([`window:create:${viewerWindowLabel("tenth.md")}`]);
    expect(document.body.textContent).toContain("打开窗口数量过多");
  });

  it("shows the shell's refusal as a notice", async () => {
    const bridge = (window as unknown as { __BRENLO__: { windows: { create: () => Promise<void> } } }).__BRENLO__;
    bridge.windows.create = () => Promise.reject("a window may only show a page of the application");
    await openViewerWindow("x.md", "local");
    expect(document.body.textContent).toContain("a window may only show a page of the application");
  });
});
