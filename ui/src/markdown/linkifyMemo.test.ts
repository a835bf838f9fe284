import MarkdownIt from "markdown-it";
import { describe, expect, it } from "vitest";
import { linkifyMemoPlugin } from "./linkifyMemo";

describe("linkify answers kept by text", () => {
  const TEXTS = [
    "see https://example.com/a?b=1 and mailto:a@b.c",
    "write to someone@example.org, or not",
    "//host/x and ftp://h/y",
    "_http://not.a.link and plain words",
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
});
