import { afterEach, describe, expect, it, vi } from "vitest";
import { setNavigator } from "../common/navigation";
import { useLocaleStore } from "../i18n/localeStore";
import { useEditorModeStore } from "../stores/editorModeStore";
import { announceRestoredPage } from "./restoredPage";

const notices = () =>
  [...document.querySelectorAll("#brenlo-notices > div")].map((notice) => ({
    text: notice.firstChild?.textContent ?? "",
    button: notice.querySelector("button")?.textContent ?? null,
  }));

const address = () => `${window.location.pathname}${window.location.search}${window.location.hash}`;

afterEach(() => {
  document.body.innerHTML = "";
  window.history.replaceState(null, "", "/");
  setNavigator(null);
});

describe("a page loaded again after its process ended", () => {
  it.each([
    {
      why: "memory: the note is left out and the window shows the documents page",
      locale: "zh-CN",
      loaded: "/index.html?x=1&restored=memory#/docs?file=notes%2Fa.md&src=local&repo=vault",
      becomes: "/index.html?x=1#/docs",
      text: "此页面占用的内存超过了上限，已被结束并重新载入，未再打开笔记“a.md”。",
      button: "在源码视图中打开",
    },
    {
      why: "stopped on a mind map",
      locale: "en-US",
      loaded: "/index.html?restored=stopped#/mindmap?file=maps%2Fm.km",
      becomes: "/index.html#/docs",
      text: "This page was stopped and loaded again without the note “m.km”.",
      button: "Open it in the source view",
    },
    {
      why: "memory on a page without a note",
      locale: "en-US",
      loaded: "/index.html?restored=memory#/graph",
      becomes: "/index.html#/docs",
      text: "This page used more memory than allowed, so it was ended and loaded again.",
      button: null,
    },
    {
      why: "memory in a viewer window: its note is left out",
      locale: "en-US",
      loaded: "/mdview.html?path=%2Fv%2Fheavy.md&src=local&restored=memory",
      becomes: "/mdview.html?src=local",
      text: "This page used more memory than allowed, so it was ended and loaded again without the note “heavy.md”.",
      button: null,
    },
    {
      why: "any other end keeps the page where it was",
      locale: "zh-CN",
      loaded: "/index.html?x=1&restored=ended#/docs?file=a.md",
      becomes: "/index.html?x=1#/docs?file=a.md",
      text: "此页面的进程意外结束，已重新载入。",
      button: null,
    },
    {
      why: "an unknown reason counts as any other end",
      locale: "en-US",
      loaded: "/mdview.html?path=a.md&restored=crashed",
      becomes: "/mdview.html?path=a.md",
      text: "This page's process ended unexpectedly, so it was loaded again.",
      button: null,
    },
  ])("$why", async ({ locale, loaded, becomes, text, button }) => {
    window.history.replaceState({ idx: 3 }, "", loaded);
    let languageKnown = () => {};
    const announced = announceRestoredPage(new Promise<void>((resolve) => (languageKnown = resolve)));
    expect(address()).toBe(becomes);
    expect(window.history.state).toEqual({ idx: 3 });
    useLocaleStore.setState({ locale });
    languageKnown();
    await announced;
    expect(notices()).toEqual([{ text, button }]);
  });

  it("opens the left-out note in the source view when asked", async () => {
    const navigate = vi.fn();
    setNavigator(navigate);
    useEditorModeStore.getState().setMode("wysiwyg");
    window.history.replaceState(null, "", "/index.html?restored=memory#/docs?file=a.md&src=remote&repo=r1");
    await announceRestoredPage(Promise.resolve());
    expect(navigate).not.toHaveBeenCalled();
    document.querySelector<HTMLButtonElement>("#brenlo-notices button")?.click();
    expect(useEditorModeStore.getState().mode).toBe("source");
    expect(navigate).toHaveBeenCalledWith("/docs?file=a.md&src=remote&repo=r1");
  });

  it("says nothing when it was not", async () => {
    window.history.replaceState(null, "", "/mdview.html?path=%2Fv%2Fa.md");
    await announceRestoredPage(Promise.resolve());
    expect(window.location.search).toBe("?path=%2Fv%2Fa.md");
    expect(notices()).toEqual([]);
  });
});
