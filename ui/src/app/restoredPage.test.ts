import { afterEach, describe, expect, it } from "vitest";
import { useLocaleStore } from "../i18n/localeStore";
import { announceRestoredPage } from "./restoredPage";

const notices = () => [...document.querySelectorAll("#brenlo-notices > div")].map((notice) => notice.textContent);

afterEach(() => {
  document.body.innerHTML = "";
  window.history.replaceState(null, "", "/");
});

describe("a page loaded again after its process ended", () => {
  it.each([
    ["zh-CN", "memory", "此页面占用的内存超过了上限，已被结束并重新载入。"],
    ["en-US", "memory", "This page used more memory than allowed, so it was ended and loaded again."],
    ["zh-CN", "ended", "此页面的进程意外结束，已重新载入。"],
    ["en-US", "crashed", "This page's process ended unexpectedly, so it was loaded again."],
  ])("says so in its language (%s, %s) and leaves its place as it was", async (locale, reason, notice) => {
    window.history.replaceState({ idx: 3 }, "", `/index.html?x=1&restored=${reason}#/docs?file=a.md`);
    let languageKnown = () => {};
    const announced = announceRestoredPage(new Promise<void>((resolve) => (languageKnown = resolve)));
    expect(`${window.location.pathname}${window.location.search}${window.location.hash}`).toBe("/index.html?x=1#/docs?file=a.md");
    expect(window.history.state).toEqual({ idx: 3 });
    useLocaleStore.setState({ locale });
    languageKnown();
    await announced;
    expect(notices()).toEqual([notice]);
  });

  it("says nothing when it was not", async () => {
    window.history.replaceState(null, "", "/mdview.html?path=%2Fv%2Fa.md");
    await announceRestoredPage(Promise.resolve());
    expect(window.location.search).toBe("?path=%2Fv%2Fa.md");
    expect(notices()).toEqual([]);
  });
});
