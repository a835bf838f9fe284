import MarkdownIt from "markdown-it";
import { describe, expect, it } from "vitest";
import { linkAddressMemoPlugin, linkifyMemoPlugin } from "./linkifyMemo";

describe("linkify answers kept by text", () => {
  // Addresses, and texts without a colon, "//" or "@" that look like them, which are never scanned.
  const TEXTS = [
    "see https://example.com/a?b=1 and mailto:a@b.c",
    "write to someone@example.org, or not",
    "//host/x and ftp://h/y",
    "_http://not.a.link and plain words",
    "HTTPS://UPPER.EXAMPLE.ORG/x and a//b.example.com/x",
    "a.b@c.example and x @ y.com and user@localhost",
    "www.example.com, example.org/path, пример.рф, 192.168.0.1 and xn--p1ai.xn--p1ai",
    "中文 https://例子.中国 和 example.cn。",
    "nothing here",
    "",
  ];

  // `match` may be asked of a text that `test` never saw, and in any order after it.
  it.each([
    ["match before test", ["match", "test"]],
    ["test before match", ["test", "match"]],
  ] as const)("answers as linkify-it itself, %s, and again", (_name, order) => {
    const kept = new MarkdownIt({ linkify: true });
    kept.use(linkifyMemoPlugin);
    const plain = new MarkdownIt({ linkify: true }).linkify;
    for (let pass = 0; pass < 2; pass++) {
      for (const text of TEXTS) {
        for (const method of order) expect(kept.linkify[method](text)).toEqual(plain[method](text));
        expect(kept.linkify.matchAtStart(text)).toEqual(plain.matchAtStart(text));
      }
    }
  });

  it("normalises link addresses and texts as markdown-it itself, and again", () => {
    const kept = new MarkdownIt();
    kept.use(linkAddressMemoPlugin);
    const plain = new MarkdownIt();
    const addresses = ["https://例子.中国/路径?q=a b", "HTTPS://EXAMPLE.ORG/%41%zz", "mailto:someone@пример.рф", "../c d.md#part", ""];
    for (let pass = 0; pass < 2; pass++) {
      for (const address of addresses) {
        expect(kept.normalizeLink(address)).toBe(plain.normalizeLink(address));
        expect(kept.normalizeLinkText(address)).toBe(plain.normalizeLinkText(address));
      }
    }
  });
});
