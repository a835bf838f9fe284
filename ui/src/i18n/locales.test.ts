import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CATALOGUES, LOCALE_OPTIONS, translateIn } from "./locales";
import { interpolate, lookupMessage, type MessageTree } from "./messageTree";
import { installFakeShell, type FakeShell } from "../testing/fakeShell";

function leafKeys(tree: MessageTree, prefix = ""): string[] {
  return Object.entries(tree).flatMap(([segment, value]) =>
    typeof value === "string" ? [prefix + segment] : leafKeys(value, `${prefix}${segment}.`),
  );
}

// The names a text fills, each once: "{count}" and the plural choice "{count|one|other}" name the same.
const placeholders = (text: string) => [...new Set([...text.matchAll(/\{([A-Za-z0-9_]+)(?:\|[^{}]*)?\}/g)].map((match) => match[1]))].sort();

describe("catalogue", () => {
  const zh = leafKeys(CATALOGUES["zh-CN"]);
  const en = leafKeys(CATALOGUES["en-US"]);

  it("holds the same keys in both locales, in the same order, under the 17 top-level entries", () => {
    expect(zh.length).toBeGreaterThan(0);
    expect(en).toEqual(zh);
    expect(Object.keys(CATALOGUES["zh-CN"])).toEqual([
      "common", "appName", "window", "open", "nav", "overview", "search", "chat", "ai",
      "graph", "share", "status", "fileTree", "settings", "docs", "mindmap", "error",
    ]);
  });

  it("gives every key a non-empty text with the same placeholders in both locales", () => {
    for (const key of zh) {
      const chinese = translateIn("zh-CN", key);
      const english = translateIn("en-US", key);
      expect(chinese, key).not.toBe("");
      expect(english, key).not.toBe("");
      expect(placeholders(english), key).toEqual(placeholders(chinese));
    }
  });

  // What the English user reads is English: no Chinese character, and ASCII punctuation in place
  // of the full-width forms ("：", "（", "，") and CJK marks ("。", "「").
  it.each([
    ["full-width or CJK punctuation", /[\u3000-\u303f\uff00-\uffef]/u],
    ["a Chinese character", /\p{Script=Han}/u],
  ])("writes no English text with %s", (_what, pattern) => {
    expect(en.filter((key) => pattern.test(translateIn("en-US", key)))).toEqual([]);
  });

  it("offers Chinese first, then English", () => {
    expect(LOCALE_OPTIONS).toEqual([
      { value: "zh-CN", label: "简体中文" },
      { value: "en-US", label: "English" },
    ]);
  });
});

describe("lookup", () => {
  it.each([
    ["a key in the locale", "en-US", "nav.docs", undefined, "Docs"],
    ["an unknown locale reads Chinese", "fr-FR", "nav.docs", undefined, "文档"],
    ["a namespace is no text", "zh-CN", "settings.repo", undefined, "settings.repo"],
    ["a missing key shows bare, unfilled", "en-US", "no.such.key", { name: "x" }, "no.such.key"],
    ["placeholders stay without parameters", "zh-CN", "settings.data.projectIdPlaceholder", undefined, "拼接为 /api/v1/projects/{id}/..."],
    ["an unnamed placeholder stays", "zh-CN", "settings.about.updateAvailable", { name: "x" }, "发现新版本 {version}"],
    ["numbers fill as digits", "en-US", "search.hitCount", { count: 12 }, "12 results"],
    ["one takes the singular", "en-US", "search.hitCount", { count: 1 }, "1 result"],
    ["zero takes the plural", "en-US", "search.resultCount", { count: 0 }, "0 results"],
    ["Chinese has one form", "zh-CN", "search.hitCount", { count: 1 }, "1 项结果"],
    ["an inserted value is not expanded again", "zh-CN", "settings.repo.deleteConfirm", { name: "{name}" }, "确定删除仓库「{name}」？此操作不可撤销。"],
  ])("%s", (_case, locale, key, params, expected) => {
    expect(translateIn(locale, key, params)).toBe(expected);
  });

  it("falls back to the Chinese text for a key the English catalogue lacks", () => {
    const english = CATALOGUES["en-US"].nav as MessageTree;
    const saved = english.docs;
    delete english.docs;
    try {
      expect(translateIn("en-US", "nav.docs")).toBe("文档");
    } finally {
      english.docs = saved;
    }
  });

  it("walks only nested maps", () => {
    expect(lookupMessage({ a: "x" }, "a.b")).toBeUndefined();
    expect(lookupMessage({ a: { b: "y" } }, "a.b")).toBe("y");
    expect(lookupMessage(undefined, "a")).toBeUndefined();
    expect(interpolate("{a}{b}", { a: "{b}", b: 1 })).toBe("{b}1");
  });

  it.each([
    ["exactly one", { n: 1 }, "1 file, 1 page"],
    ["one as text", { n: "1" }, "1 file, 1 page"],
    ["many", { n: 21 }, "21 files, 21 pages"],
    ["none", { n: 0 }, "0 files, 0 pages"],
    ["a fraction", { n: 1.5 }, "1.5 files, 1.5 pages"],
    ["an unnamed count leaves the choice as written", { m: 1 }, "{n} {n|file|files}, {n} {n|page|pages}"],
  ])("picks the plural form: %s", (_case, params, expected) => {
    expect(interpolate("{n} {n|file|files}, {n} {n|page|pages}", params)).toBe(expected);
  });
});

describe("locale store", () => {
  let shell: FakeShell | undefined;
  beforeEach(() => {
    localStorage.clear();
    vi.resetModules();
  });
  afterEach(() => shell?.remove());

  const freshLocaleStore = async () => {
    const store = await import("./localeStore");
    const locales = await import("./locales");
    return { ...store, ...locales };
  };

  it("starts from the stored choice and adopts the back end's locale without sending it back", async () => {
    localStorage.setItem("brenlo:locale", JSON.stringify({ state: { locale: "zh-CN" }, version: 0 }));
    shell = installFakeShell({ get_app_locale: () => ({ locale: "en-US" }) });
    const { useLocaleStore, translateCurrent } = await freshLocaleStore();
    expect(useLocaleStore.getState().translate("nav.docs")).toBe("文档");
    await useLocaleStore.getState().syncFromBackend();
    expect(useLocaleStore.getState().locale).toBe("en-US");
    expect(translateCurrent("nav.docs")).toBe("Docs");
    expect(JSON.parse(localStorage.getItem("brenlo:locale")!)).toEqual({ state: { locale: "en-US" }, version: 0 });
    expect(shell.calls.map((call) => call.name)).toEqual(["get_app_locale"]);
  });

  it("reads any back-end reply but en-US as Chinese, and changes nothing on failure", async () => {
    localStorage.setItem("brenlo:locale", JSON.stringify({ state: { locale: "en-US" }, version: 0 }));
    shell = installFakeShell({ get_app_locale: () => ({ locale: "en" }) });
    const { useLocaleStore } = await freshLocaleStore();
    await useLocaleStore.getState().syncFromBackend();
    expect(useLocaleStore.getState().locale).toBe("zh-CN");
    shell.handle("get_app_locale", () => {
      throw "内部错误";
    });
    useLocaleStore.setState({ locale: "en-US" });
    await useLocaleStore.getState().syncFromBackend();
    expect(useLocaleStore.getState().locale).toBe("en-US");
  });

  it("tells the back end each choice once, and works alone in a plain browser", async () => {
    shell = installFakeShell({ set_app_locale: ({ locale }) => ({ locale }) });
    const { useLocaleStore, translateCurrent } = await freshLocaleStore();
    useLocaleStore.getState().setLocale("en-US");
    expect(shell.calls).toEqual([{ name: "set_app_locale", args: { locale: "en-US" } }]);
    expect(translateCurrent("common.save")).toBe("Save");
    shell.remove();
    shell = undefined;
    useLocaleStore.getState().setLocale("zh-CN");
    await useLocaleStore.getState().syncFromBackend();
    expect(useLocaleStore.getState().locale).toBe("zh-CN");
  });
});
