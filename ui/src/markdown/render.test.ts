import katex from "katex";
import { describe, expect, it, vi } from "vitest";
import { repairFormulaText } from "./formulaRepair";
import { extractOutline, findOutlineEntry } from "./outline";
import { sharedMarkdownIt } from "./markdownIt";
import { renderMarkdownHtml } from "./render";
import { contentId } from "./contentAttributes";
import { sanitizeRenderedHtml } from "./sanitize";
import { headingSlug } from "./slug";
import { parsedRenderedHtml } from "../testing/renderedMarkup";

/** The rendered note as a DOM fragment, to ask about elements rather than HTML text. */
function rendered(markdown: string): HTMLElement {
  const root = document.createElement("div");
  root.innerHTML = renderMarkdownHtml(markdown);
  return root;
}

describe("headingSlug", () => {
  it.each([
    ["Intro", "intro"],
    ["  Hello,   World!  ", "hello-world"],
    ["Step 1: 入门", "step-1-入门"],
    ["a - - b", "a-b"],
    ["x\t-\n y -- z", "x-y-z"],
    ["-a- b\u00a0\u3000c", "-a-b-c"],
    ["a ! - ? b", "a-b"],
    ["- -", "section"],
    ["snake_case and-dash", "snake_case-and-dash"],
    ["Ünïcode café", "ncode-caf"],
    ["!!! ???", "section"],
    ["", "section"],
  ])("%j gives %j", (text, slug) => {
    expect(headingSlug(text)).toBe(slug);
  });
});

describe("heading ids and the outline", () => {
  const note = "# Intro\n\nText\n\n## Intro\n\n### **Bold** and `code` [link](x.md) ![alt](i.png)\n\n#### [[Plan|the plan]] ~~old~~ _it_\n\n# !!!\n\n# Intro";

  it("slugs the heading source, numbering repeats the same way in the page and in the outline", () => {
    const ids = [...rendered(note).querySelectorAll("h1, h2, h3, h4")].map((heading) => heading.id);
    const outline = extractOutline(note);
    expect(outline.map((entry) => entry.slug)).toEqual(["intro", "intro-1", "bold-and-code-linkxmd-altipng", "planthe-plan-old-_it_", "section", "intro-2"]);
    expect(ids).toEqual(outline.map((entry) => contentId(entry.slug)));
  });

  it("gives each entry its level and the heading text without markup", () => {
    expect(extractOutline(note).map(({ level, text }) => [level, text])).toEqual([
      [1, "Intro"],
      [2, "Intro"],
      [3, "Bold and code link alt"],
      [4, "the plan old it"],
      [1, "!!!"],
      [1, "Intro"],
    ]);
  });

  it.each([
    ["a code span", "## `napi_set_instance_data`", "napi_set_instance_data"],
    ["code keeping its markers", "## `a*b*` and `` `x_y_` ``", "a*b* and `x_y_`"],
    ["snake_case", "## plain_snake_case_name", "plain_snake_case_name"],
    ["underscores inside words beside emphasis", "## *a* b_c_d *e_f* _g_", "a b_c_d e_f g"],
    ["emphasis and strong", "## _emphasis_ and __strong__ **bold** *it*", "emphasis and strong bold it"],
    ["nested emphasis", "## **bold _and italic_** ~~struck **out**~~", "bold and italic struck out"],
    ["lone stars", "## 5 * 3 * 2", "5 * 3 * 2"],
    ["escaped markers", "## a\\_b\\_ \\*c\\*", "a_b_ *c*"],
    ["links and images", "## See [x_y](a_b.md) ![i_m](p_q.png) [[p_q|al_ias]]", "See x_y i_m al_ias"],
    ["inline HTML", "## <span>html</span>  text", "html text"],
    ["a formula", "## $x_1$ formula", "$x_1$ formula"],
  ])("keeps the heading text as shown: %s", (_case, markdown, text) => {
    expect(extractOutline(markdown).map((entry) => entry.text)).toEqual([text]);
  });

  it("answers the outline of the note rendered last from that render's parse, and parses any other note", () => {
    renderMarkdownHtml(note);
    const parse = vi.spyOn(sharedMarkdownIt(), "parse");
    expect(extractOutline(note).map((entry) => entry.slug)).toEqual(["intro", "intro-1", "bold-and-code-linkxmd-altipng", "planthe-plan-old-_it_", "section", "intro-2"]);
    expect(parse).not.toHaveBeenCalled();
    expect(extractOutline("# Other\n\n## Intro")).toEqual([
      { level: 1, text: "Other", slug: "other" },
      { level: 2, text: "Intro", slug: "intro" },
    ]);
    expect(parse).toHaveBeenCalledTimes(1);
  });

  it("finds an entry by its slug, by the slug of a heading text, then by its text's slug", () => {
    const outline = [
      { level: 1, text: "Intro", slug: "intro" },
      { level: 1, text: "Intro", slug: "intro-1" },
      { level: 2, text: "Über uns", slug: "renamed" },
    ];
    expect(findOutlineEntry(outline, "INTRO-1")).toBe(outline[1]);
    expect(findOutlineEntry(outline, "ber-uns")).toBe(outline[2]);
    expect(findOutlineEntry(outline, "Über  Uns")).toBe(outline[2]);
    expect(findOutlineEntry([...outline, { level: 2, text: "Second heading", slug: "second-heading" }], "Second heading")?.slug).toBe("second-heading");
    expect(findOutlineEntry(outline, "")).toBeUndefined();
    expect(findOutlineEntry(outline, "missing")).toBeUndefined();
  });
});

describe("wiki links", () => {
  it.each([
    ["[[a|b]]", '<a href="#" class="wikilink" data-wikilink="a">b</a>'],
    ["[[ Project Plan ]]", '<a href="#" class="wikilink" data-wikilink="Project Plan">Project Plan</a>'],
    ["[[sub/x#part]]", '<a href="#" class="wikilink" data-wikilink="sub/x#part">sub/x#part</a>'],
    ["\\[[a]]", "\\[[a]]"],
    ["[\\[a]]", "[\\[a]]"],
    ["![[pic.png]]", '<span class="wikilink-embed wikilink-embed--missing">![[pic.png]]</span>'],
    ["[[javascript:alert(1)|x]]", "javascript:alert(1)|x"],
    ["[[<b>x</b>]]", '<a href="#" class="wikilink" data-wikilink="&lt;b&gt;x&lt;/b&gt;">&lt;b&gt;x&lt;/b&gt;</a>'],
    ["[[a\nb]]", "[[a\nb]]"],
  ])("%j renders as %j", (markdown, html) => {
    expect(renderMarkdownHtml(markdown)).toBe(`<p>${html}</p>\n`);
  });

  it.each([
    ["an alias", "| [[people/Ann|Ann]] | lead | active |"],
    ["an escaped alias bar", "| [[people/Ann\\|Ann]] | lead | active |"],
    ["an alias and a table in a quote", "> | [[people/Ann|Ann]] | lead | active |"],
  ])("with %s in a table row are one cell and one link", (_case, row) => {
    const quote = row.startsWith("> ") ? "> " : "";
    const table = rendered(`${quote}| who | role | state |\n${quote}|:----|:----:|------:|\n${row}\n`);
    const cells = [...table.querySelectorAll("tbody td")];
    expect(cells.map((cell) => cell.textContent)).toEqual(["Ann", "lead", "active"]);
    const link = cells[0].querySelector("a.wikilink")!;
    expect(link.getAttribute("data-wikilink")).toBe("people/Ann");
  });

  it("leave a bar outside double brackets a cell boundary, and text outside tables as it was", () => {
    const table = rendered("| a | b |\n| - | - |\n| [x] | y|z |\n\n[[p|q]] | r");
    expect([...table.querySelectorAll("tbody td")].map((cell) => cell.textContent)).toEqual(["[x]", "y"]);
    expect(table.querySelector("p")!.textContent).toBe("q | r");
  });
});

describe("links and images", () => {
  const anchorOf = (href: string) => rendered(`[x](${href})`).querySelector("a")!;

  it.each([
    ["https://example.org", "external-link"],
    ["HTTP://example.org", "external-link"],
    ["mailto:a@b.c", "internal-link"],
    ["#part", "anchor-link"],
    ["../c.md", "internal-link"],
  ])("%s gets the class %s", (href, className) => {
    const anchor = anchorOf(href);
    expect(anchor.className).toBe(className);
    expect(anchor.getAttribute("target")).toBe(className === "external-link" ? "_blank" : null);
    expect(anchor.getAttribute("rel")).toBe(className === "external-link" ? "noreferrer noopener" : null);
    expect(anchor.getAttribute("data-href")).toBe(className === "internal-link" ? href : null);
  });

  it("loads Markdown images lazily", () => {
    expect(rendered("![a](x.png)").querySelector("img")!.getAttribute("loading")).toBe("lazy");
  });
});

describe("fences", () => {
  it.each([
    ["Mermaid", "div.mermaid-block > pre.mermaid[data-mermaid='1']"],
    ["flow", "div.flowchart-block > pre.flowchart[data-flowchart='1']"],
    ["flowchart", "div.flowchart-block > pre.flowchart[data-flowchart='1']"],
    ["seq", "div.sequence-block > pre.sequence-diagram[data-sequence='1']"],
    ["sequence", "div.sequence-block > pre.sequence-diagram[data-sequence='1']"],
    ["sequence-diagram {title}", "div.sequence-block > pre.sequence-diagram[data-sequence='1']"],
  ])("a %j fence becomes a diagram source block", (info, selector) => {
    const block = rendered(`\`\`\`${info}\nA->B: <hi>\n\`\`\``).querySelector(selector);
    expect(block?.textContent).toBe("A->B: <hi>\n");
  });

  it.each(["katex", "latex", "TeX"])("a %s fence is typeset in display mode", (language) => {
    const block = rendered(`\`\`\`${language}\n\\frac{a}{b}\n\`\`\``).querySelector("div.katex-block");
    expect(block?.querySelector(".katex-display .mfrac")).not.toBeNull();
  });

  it("keeps the source of a formula fence that KaTeX cannot typeset", () => {
    vi.spyOn(katex, "renderToString").mockImplementation(() => {
      throw new Error("boom");
    });
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const block = rendered("```tex\n\\bad <x>\n```").querySelector("pre.math-error");
    expect(block?.textContent).toBe("\\bad <x>\n");
    expect(logged).toHaveBeenCalledWith("公式块渲染失败，保留源码", expect.any(Error));
  });

  it.each([
    ["js", "hljs", "js", "language-js", true],
    ["JavaScript extra words", "hljs", "JavaScript", "language-JavaScript", true],
    ["no-such-language", "hljs", "no-such-language", "language-no-such-language", false],
    ["", "hljs", null, "language-", false],
  ])("a %j fence gets its code wrapper", (info, preClass, dataLang, codeClass, highlighted) => {
    const pre = rendered(`\`\`\`${info}\nconst a = "<x>";\n\`\`\``).querySelector("pre")!;
    expect(pre.className).toBe(preClass);
    expect(pre.getAttribute("data-lang")).toBe(dataLang);
    expect(pre.querySelector("code")!.className).toBe(codeClass);
    expect(pre.querySelector("code")!.textContent).toBe('const a = "<x>";\n');
    expect(pre.querySelector("[class^='hljs-']") !== null).toBe(highlighted);
  });
});

describe("formulas", () => {
  it.each([
    ["\\\\alpha + \\\\{x\\}", "\\alpha + \\{x\\}"],
    ["a\\_1 \\* b\\~ \\[c\\] \\# \\`d\\`", "a_1 * b~ [c] # `d`"],
    ["a \\ b", "a \\\\ b"],
    ["a\\", "a\\\\"],
    ["a \\\\ b", "a \\\\ b"],
    ["\\frac{1}{2}", "\\frac{1}{2}"],
  ])("repairs %j as %j", (written, repaired) => {
    expect(repairFormulaText(written)).toBe(repaired);
  });

  it("renders inline and display formulas with the repaired text", () => {
    const root = rendered("$\\\\alpha$ and\n\n$$\na \\ b\n$$");
    const annotations = [...root.querySelectorAll(".katex-mathml math")].map((math) => math.textContent);
    expect(root.querySelectorAll(".katex").length).toBe(2);
    expect(annotations[0]).toContain("α");
    expect(root.querySelector(".katex-display .katex-newline, .katex-display .newline")).not.toBeNull();
  });

  // Each formula's text is repaired once, wherever the formula stands; a "$" that opens no formula
  // after one leaves it alone (four backslashes before a letter repaired twice would leave two).
  it.each([
    ["a paragraph", "$A$ then $B$"],
    ["a link's text", "[$A$](x.md) and [see $B$](https://example.org)"],
    ["a table cell", "| a | b |\n| - | - |\n| $A$ | $B$ |"],
    ["a list and a quote", "- $A$\n\n> $B$"],
    ["a heading, with a lone dollar after it", "# $A$ and $B$ for 5$"],
  ])("repairs formulas in %s", (_place, template) => {
    const [first, second] = ["\\\\alpha", "a \\\\\\\\beta"];
    const root = rendered(template.replace("A", first).replace("B", second));
    const typeset = [...root.querySelectorAll(".katex")].map((formula) => formula.outerHTML);
    expect(typeset).toEqual([first, second].map((latex) => katex.renderToString(repairFormulaText(latex), { throwOnError: false })));
  });
});

describe("task lists", () => {
  it("renders checkboxes without labels", () => {
    const root = rendered("- [ ] open\n- [x] done");
    const boxes = [...root.querySelectorAll<HTMLInputElement>("li.task-list-item input[type=checkbox]")];
    expect(boxes.map((box) => box.checked)).toEqual([false, true]);
    expect(root.querySelector("label")).toBeNull();
  });
});

/** Fails on any element or attribute of `root` that could run script or load a frame. */
function expectNothingThatRuns(root: HTMLElement): void {
  expect(root.querySelector("script, iframe, object, embed, form")).toBeNull();
  for (const element of root.querySelectorAll("*")) {
    for (const attribute of element.attributes) {
      expect(attribute.name).not.toMatch(/^on|formaction/);
      expect(attribute.value).not.toMatch(/javascript:/i);
    }
  }
}

describe("sanitising", () => {
  it("removes scripts, handlers, frames, forms and script addresses from a hostile note", () => {
    const root = rendered(
      [
        "<script>window.ran = 1</script>",
        '<img src="x.png" onerror="window.ran = 1">',
        '<a href="javascript:window.ran=1">js</a> [md](javascript:alert(1))',
        '<iframe src="https://example.org"></iframe><object data="x"></object><embed src="x">',
        '<svg onload="window.ran = 1"><circle r="1" onclick="x()"></circle></svg>',
        '<form action="/x"><button formaction="/y">go</button></form>',
        '<div onmouseover="x()" data-note="kept" align="center">hover</div>',
      ].join("\n\n"),
    );
    expectNothingThatRuns(root);
    expect(root.querySelector("div[data-note='kept'][align='center']")).not.toBeNull();
    // The SVG is drawn as a picture of itself, its handlers gone.
    const picture = root.querySelector<HTMLImageElement>("img.inline-svg")!;
    const drawn = decodeURIComponent(decodeURIComponent(picture.getAttribute("src")!));
    expect(drawn).toContain("<circle");
    expect(drawn).not.toMatch(/onload|onclick/);
  });

  it.each([
    ["mid-paragraph", "Text <span onclick=\"x()\">then</span> [link](https://example.org)"],
    ["in a link's text", "[a <span onclick=\"x()\">then</span>](x.md)"],
    ["in a table cell", "| a |\n| - |\n| <span onclick=\"x()\">then</span> |"],
    ["in a heading", "## <span onclick=\"x()\">then</span>"],
    ["as a block in a list", "- item\n\n  <div onclick=\"x()\"><span>then</span></div>"],
    ["as a block in a quote", "> <div onclick=\"x()\"><span>then</span></div>"],
  ])("sanitises a note whole when raw HTML opens anywhere in it: %s", (_place, html) => {
    const root = rendered(`# Title\n\n${html}\n\n\`\`\`js\nlet a;\n\`\`\``);
    expectNothingThatRuns(root);
    expect(root.querySelector("span")?.textContent).toBe("then");
  });

  // Notes without raw HTML skip the whole-document pass: their HTML must already be what that
  // pass would leave, down to attributes taken from the note.
  const WITHOUT_RAW_HTML = {
    headings: "# Intro\n\n## Intro\n\n# Title\n\n# Links\n\n# 第一章 Step 1\n\n# !!!",
    links: [
      "[web](https://example.org/a?b=1&c=2 \"a title\") [mail](mailto:a@b.c) [ftp](ftp://h/x) [tel](tel:123)",
      "[ssh](ssh://host/x) [custom](custom:thing) [rel](../c.md) [anchor](#part) [spaced]( x.md  \"  padded  \")",
      "[vb](vbscript:msgbox) [data](data:text/html;base64,PHNjcmlwdD4=) <https://example.org/auto> www.example.org and a@b.c",
      "[breakout](x.md \"--> </style><img src=x onerror=alert(1)> />\") [quote](x.md 'say \"hi\"')",
    ].join("\n\n"),
    images: '![alt "quoted" <b>](x.png "t") ![](data:image/png;base64,iVBOR) ![svg](data:image/svg+xml;base64,PHN2Zz4=) ![x](javascript:alert(1))',
    wikiLinks: '[[a|b]] [[<img src=x onerror=alert(1)>]] [[x" onclick="alert(1)]] [[--> />|t]] ![[e.png]] [[javascript:alert(1)]]',
    fences: [
      "```html\n<script>alert(1)</script><img src=x onerror=alert(1)>\n```",
      '```js/>\nlet a = "</style>";\n```',
      '```"><script>alert(1)</script>\nx\n```',
      "```mermaid\ngraph TD\n  A[<img src=x onerror=alert(1)>] --> B\n```",
      "```tex\n\\href{javascript:alert(1)}{x}\n```",
      "```\nplain <b>code</b>\n```",
      "    indented <i>code</i>",
    ].join("\n\n"),
    formulas: [
      "$\\frac{a}{b}$ and $\\href{javascript:alert(1)}{x}$ and $\\url{javascript:alert(1)}$",
      "$\\htmlId{title}{x}$ $\\htmlClass{c}{x}$ $\\htmlStyle{color:red}{x}$ $\\includegraphics{x.png}$",
      "$\\undefined <script>$ and $\\sqrt{x} \\xrightarrow{a}$ and $a < b$",
      "$$\n\\begin{aligned} a &= b \\\\ c &= d \\end{aligned}\n$$",
      "\\begin{equation}\nx = 1\n\\end{equation}",
    ].join("\n\n"),
    blocks: [
      "---\ntitle: \"<script>alert(1)</script>\"\n---",
      "- [ ] open\n- [x] done\n\n3. three\n4. four\n\n> quoted **bold** _it_ ~~struck~~ `a<b`",
      "| left | centre | right |\n| :--- | :----: | ----: |\n| 1 | 2 | 3 |",
      "&lt;script&gt; &#0; &amp; &copy; &#x3C;img&#x3E;\n\n***",
    ].join("\n\n"),
  };

  // The second render answers from the highlighting, typesetting, address and attribute results
  // the first one kept.
  it.each(Object.entries(WITHOUT_RAW_HTML))("renders %s without raw HTML as the sanitiser would leave it, again and again", (_name, note) => {
    const html = renderMarkdownHtml(note);
    expect(parsedRenderedHtml(html)).toBe(parsedRenderedHtml(sanitizeRenderedHtml(sharedMarkdownIt().render(note))));
    expect(renderMarkdownHtml(note)).toBe(html);
    const root = document.createElement("div");
    root.innerHTML = html;
    expectNothingThatRuns(root);
  });

  it("leaves a note without raw HTML as markdown-it renders it, task-list checkboxes included", () => {
    const note = "# Tasks\n\n- [ ] open\n- [x] done";
    expect(renderMarkdownHtml(note)).toBe(sharedMarkdownIt().render(note));
  });
});
