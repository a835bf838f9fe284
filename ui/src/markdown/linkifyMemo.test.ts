// @vitest-environment node
import MarkdownIt from "markdown-it";
import taskLists from "markdown-it-task-lists";
import { describe, expect, it } from "vitest";
import { linkAddressMemoPlugin, linkifyMemoPlugin } from "./linkifyMemo";

describe("linkify with its scheme checks kept", () => {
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

  // The check of what follows a scheme is kept by the address and the characters around it, so
  // these texts put the same addresses before white space, control and separator characters, at
  // the end, cut short and behind what the "//" scheme looks back at, in varied case.
  const AROUND_ADDRESSES = [
    "https://a.example.com and HTTPS://A.EXAMPLE.COM; Https://a.example.com.",
    "https://a.example.com\tx https://a.example.com\nx https://a.example.com\u0000x https://a.example.com\u00a0x",
    "https://a.example.com\u3000x https://a.example.com\u2028 https://a.example.com\r\n https://a.example.com",
    "(https://a.example.com/a_(b)) \"https://a.example.com/'q'\" https://a.example.com/x?y=1&z, https://a.example.com/x.",
    "https://a.example.com/路径/😀 ftp://files.example.net/x FTP://FILES.EXAMPLE.NET/X ftp://files.example.net",
    "//a.example.com/x http://a.example.com/x x//a.example.com/x a:b//a.example.com/x ///a.example.com/x //a.example.com",
    "mailto:me@x.example.io MailTo:Me@X.Example.IO mailto:me@x.example.io. me@x.example.io\tme@x.example.io",
    "https://a.example.com:8080/x https://a.example.com:99999 https://a.example.com- https://a.example.com_x https:// https:",
    "https://a.example.com/" + "x".repeat(10050) + " https://a.example.com/",
  ];

  it("checks what follows each scheme as linkify-it itself, wherever the same address stands", () => {
    const kept = new MarkdownIt({ linkify: true });
    kept.use(linkifyMemoPlugin);
    const plain = new MarkdownIt({ linkify: true }).linkify;
    for (let pass = 0; pass < 2; pass++) {
      for (const text of AROUND_ADDRESSES) {
        expect(kept.linkify.test(text)).toBe(plain.test(text));
        expect(kept.linkify.match(text)).toEqual(plain.match(text));
        for (let start = 0; start < Math.min(text.length, 400); start++) {
          expect(kept.linkify.matchAtStart(text.slice(start))).toEqual(plain.matchAtStart(text.slice(start)));
        }
      }
    }
  });

  // The paragraphs that reach the linkify rule are chosen by the text outside their links, as each
  // is parsed: an address that follows a link, or sits between two, must still become a link, and
  // text inside a link must not, in every kind of block that holds inline text, and after the
  // task-list rule has taken the checkbox's mark out of the first text run.
  it.each([
    "[a](x.md) then mail me@x.example",
    "https://a.example/x then me@x.example and then [b](y.md) //host.example/x",
    "<https://a.example> and <b@c.example> then ftp://files.example/x, [see https://in.link](x.md) //h.example",
    "[see me@in.link and //in.link/x](x.md)",
    "![me@in.alt](i.png) then me@x.example",
    "![me@in.alt](i.png) and nothing else",
    "# Mail me@x.example\n\n| a | b |\n| - | - |\n| //h.example/x | [c](c.md) |\n\n> quoted mailto:me@x.example",
    "- [ ] me@x.example\n- [x] [done](d.md) then //h.example\n- [ ] plain\n\n   nested me@y.example",
    "first paragraph\n\nsecond me@x.example\n\nthird [a](b.md)",
  ])("links the addresses of %j as markdown-it itself", (text) => {
    const kept = new MarkdownIt({ linkify: true });
    kept.use(linkifyMemoPlugin).use(taskLists, { enabled: true });
    const plain = new MarkdownIt({ linkify: true }).use(taskLists, { enabled: true });
    expect(kept.render(text)).toBe(plain.render(text));
    expect(kept.renderInline(text)).toBe(plain.renderInline(text));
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
