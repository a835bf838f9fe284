import { describe, expect, it } from "vitest";
import { renderMarkdownHtml } from "./render";

// The HTML of every kind of content, byte for byte, as recorded in the snapshot beside this file:
// rendering keeps results across renders and skips work it can prove would change nothing, and
// none of that may change a byte of what the page gets. Each note renders twice, the second time
// from what the first one kept.
const NOTES: Record<string, string> = {
  headings: "# Intro\n\n## Intro\n\n### **Bold** `code` [link](x.md)\n\n# 第一章 Step 1\n\n# !!!\n\nSetext\n===\n\n# Intro",
  links: [
    "[web](https://example.org/a?b=1&c=2 \"title\") [WEB](HTTPS://EXAMPLE.ORG) [mail](mailto:a@b.c) [ftp](ftp://h/x)",
    "[rel](../c.md) [dir](./d/) [anchor](#part) [spaced]( x%20y.md ) [unicode](笔记/页面.md) [idn](https://пример.рф/путь)",
    "[js](javascript:alert(1)) [data](data:text/html;base64,PHNjcmlwdD4=) [ref][r] <https://example.org/auto> <a@b.c>",
    "[r]: https://example.org/ref \"ref title\"",
    "![lazy](x.png) ![titled](y.png \"t\") [![nested](i.png)](https://example.org)",
  ].join("\n\n"),
  addressesInText: [
    "Visit https://example.com/a_(b)?c=1#d, http://x.org. and ftp://files.example.net/x here.",
    "Hosts without a scheme: example.com, www.example.org/path, пример.рф, xn--p1ai.xn--p1ai and github.io.",
    "Mail someone@example.org or <mailto:me@x.io>; not an address: a@b, @name, e.g. this, v1.2, 3.14, end.",
    "Relative //host/x and IPs 192.168.0.1 and http://127.0.0.1:8080/x; `code https://in.code` stays.",
    "Markup around **https://bold.example.com** and _www.italic.org_ and [text with example.com](x.md).",
    "中文网址 https://例子.中国 和 example.cn。句号。Text ending in a dot.\nSecond line with a.b.c and x.y.",
    "Escaped \\https://no.example and `inline` then www.example.com.",
  ].join("\n\n"),
  wikiLinks: "[[a|b]] [[Project Plan]] [[sub/x#part]] \\[[esc]] ![[e.png]] [[javascript:alert(1)|x]] [[x\" y]]",
  fences: [
    "```cpp\nint main() { return 0; }\n```",
    "```Python extra\ndef f():\n    return \"<x>\"\n```",
    "```no-such-language\nplain <b>\n```",
    "```\nno language\n```",
    "```mermaid\ngraph TD\n  A --> B\n```",
    "```seq\nA->B: hi\n```",
    "```tex\n\\frac{a}{b}\n```",
    "    indented <i>code</i>",
  ].join("\n\n"),
  // Formula environments and display formulas where they start a line of a paragraph or a list,
  // after spaces, after other white space, and on a line of their own.
  formulaBlocks: [
    "Text before\n\\begin{align}\na &= b\n\\end{align}\nafter",
    "- item\n$$\nx\n$$\n- next\n  \\begin{equation}y\\end{equation}",
    "   \\begin{equation}z\\end{equation}\n\n\u3000\\begin{gather}w\\end{gather}\n\n\u00a0$$v$$",
    "$$u$$\n\nparagraph\n$$ t $$ and $$s$$\n\n\\begin {matrix}a\\end{matrix}",
  ].join("\n\n"),
  // Dollar signs that open no formula, escaped ones, empty and unclosed ones, and runs of them.
  dollars: "Prices $5 and 5$, a$b$c, \\$escaped\\$, $$ alone, $$$$, $$$x$$$, `$code$` and $unclosed",
  formulas: "Inline $\\frac{a}{b}$ and $\\\\alpha$ and $a \\ b$.\n\n$$\n\\sum_{i=1}^{n} i\n$$\n\n\\begin{equation}\nx = 1\n\\end{equation}",
  blocks: [
    "- [ ] open\n- [x] done\n\n3. three\n4. four\n\n> quoted **bold** _it_ ~~struck~~ `a<b`",
    "| left | centre | right |\n| :--- | :----: | ----: |\n| https://t.example | 2 | [[w]] |",
    "&lt;script&gt; &amp; &copy;\n\n***",
  ].join("\n\n"),
  rawHtml: '# Title\n\n<div onclick="x()" data-note="kept">raw <a href="https://example.org">a</a></div>\n\nText www.example.com <b>b</b>',
};

describe("rendered HTML", () => {
  it.each(Object.entries(NOTES))("of %s is unchanged", (_name, note) => {
    const html = renderMarkdownHtml(note);
    expect(html).toMatchSnapshot();
    expect(renderMarkdownHtml(note)).toBe(html);
  });
});
