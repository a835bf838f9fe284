// Rendered notes in the real window: the documents page's read view of a repository's notes
// draws code, formulas, task lists, tables and the three kinds of diagram in both themes, a
// hostile note runs nothing, links inside a note go where they should, and printing a note
// writes a PDF of the note alone.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { isDeepStrictEqual } from "node:util";
import { join } from "node:path";
import { waitFor } from "../lib/app.mjs";
import { artifactFolder, click, pageText, saveScreenshot } from "../lib/page.mjs";
import { waitForPrintedPdf } from "../lib/printed_pdf.mjs";

const workspace = mkdtempSync("/tmp/brenlo-e2e-markdown-");
const root = join(workspace, "notes");
mkdirSync(root);
const printedPdf = join(workspace, "printed.pdf");

const SHOWCASE = `---
title: front matter stays out
---
# Rendering showcase

Body text before the code.

\`\`\`cpp
int main() { return 0; }
\`\`\`

Inline $E = mc^2$ and a display formula:

$$
\\int_0^1 x^2 \\, dx = \\frac{1}{3}
$$

- [x] rendered
- [ ] drawn

| Kind | Library |
| ---- | ------- |
| flow | flowchart.js |

\`\`\`mermaid
graph TD
  Start --> Stop
\`\`\`

\`\`\`flow
st=>start: Begin
e=>end: Finish
st->e
\`\`\`

\`\`\`sequence
Alice->Bob: Hello
Bob-->Alice: Hi
\`\`\`

## Links

[[Project Plan]] · [other note](other.md) · [missing note](nowhere.md) · [jump to the end](#the-end)
· [web page](https://example.com/page) · [mail](mailto:someone@example.com)

${"Filler paragraph to make the note scroll.\n\n".repeat(40)}
## The end

${"Closing paragraph, so that the heading above can scroll to the top.\n\n".repeat(30)}
Last line.
`;

const HOSTILE = `# Hostile note

<script>window.__ran = "script"</script>
<img src="missing.png" onerror="window.__ran = 'onerror'">
<a id="js-link" href="javascript:window.__ran='link'">js link</a> [md js](javascript:window.__ran='md')
<iframe src="https://example.com/"></iframe>
<svg onload="window.__ran = 'svg'"><circle r="4" onclick="window.__ran = 'click'"></circle></svg>
<form action="https://example.com/"><button formaction="https://example.com/">send</button></form>
<div onmouseover="window.__ran = 'hover'">hover</div>
`;

// No raw HTML: hostile text only where the renderers must escape it.
const HOSTILE_TEXT = `---
title: "<script>window.__ran = 'front matter'</script>"
---
# Hostile text

[titled](other.md "\\" onmouseover=\\"window.__ran='title'") ![alt" onerror="window.__ran='alt'](missing.png)
[[x" onclick="window.__ran='wiki'|wiki link]] [[javascript:window.__ran='wiki-js']]

\`\`\`html
<script>window.__ran = "fence"</script><img src=x onerror="window.__ran='fence-img'">
\`\`\`

\`\`\`"><script>window.__ran='info'</script>
x
\`\`\`

Inline $\\href{javascript:window.__ran='formula'}{x}$ and $\\text{<img src=x onerror=window.__ran='katex'>}$.

\`\`\`tex
\\htmlId{x}{\\url{javascript:window.__ran='tex'}}
\`\`\`
`;

// Words the printed text layer used to lose: ligatures (a code font's too), digits, and Chinese
// beside Latin, in every kind of block; the long note has them pages further down as well. Each
// note goes with the lines its PDF must give back.
const TEXT_LAYER = {
  markdown: "# Text layer\n\nThe profiler reads office files from V8 2024 (fl, ffi, 0123456789).\n\n中文段落：导出后仍可搜索。\n\n" +
    "```js\nif (a -> b != c == d) office();\n```\n",
  lines: ["The profiler reads office files from V8 2024 (fl, ffi, 0123456789).", "中文段落：导出后仍可搜索。", "if (a -> b != c == d) office();"],
};
const longSection = (i) => ({
  markdown: `## Section ${i} of 2024\n\n### 第${i}节 V8 中文标题\n\n**加粗 ${i} 号** 1${i}0\n\nImage note ${i}: profiler, office files, V8 2024.\n\n` +
    `**Bold ${i} fi V8** and *italic ${i} office* and \`code ${i} fi\` and ~~struck ${i}~~\n\n- item ${i} 第${i}节\n\n` +
    `| col ${i} | 表 ${i} |\n| --- | --- |\n| cell ${i} | 值 ${i} |\n\n> quote ${i} flow\n`,
  lines: [`Section ${i} of 2024`, `第${i}节 V8 中文标题`, `加粗 ${i} 号 1${i}0`, `Image note ${i}: profiler, office files, V8 2024.`,
    `Bold ${i} fi V8 and italic ${i} office and code ${i} fi and struck ${i}`, `item ${i} 第${i}节`, `cell ${i}`, `值 ${i}`, `quote ${i} flow`],
});
const LONG_SECTIONS = Array.from({ length: 60 }, (_, i) => longSection(i));
const LONG_TEXT_LAYER = {
  markdown: `# Long text layer\n\n${LONG_SECTIONS.map((section) => section.markdown).join("\n")}`,
  lines: LONG_SECTIONS.flatMap((section) => section.lines),
};

writeFileSync(join(root, "showcase.md"), SHOWCASE);
writeFileSync(join(root, "text-layer.md"), TEXT_LAYER.markdown);
writeFileSync(join(root, "long-text-layer.md"), LONG_TEXT_LAYER.markdown);
writeFileSync(join(root, "hostile.md"), HOSTILE);
writeFileSync(join(root, "hostile-text.md"), HOSTILE_TEXT);
writeFileSync(join(root, "other.md"), "# Other note\n\nReached through a relative link.\n");
writeFileSync(join(root, "Project Plan.md"), "# Project plan\n\nReached through a wiki link.\n");

const note = (name) => join(root, name);
const docsRoute = (file) => `#/docs?${new URLSearchParams({ file, src: "local" })}`;

// The top of the note, then each drawn diagram at the top of the view.
async function screenshotNote(app, buildDir, name) {
  for (const part of [null, "mermaid", "flowchart", "sequence"]) {
    await app.session.execute(`
      const view = document.querySelector(".markdown-preview");
      const target = arguments[0] && document.querySelector("." + arguments[0] + "-rendered");
      view.scrollTop = target ? view.scrollTop + target.getBoundingClientRect().top - view.getBoundingClientRect().top - 16 : 0;`, part);
    await saveScreenshot(app, buildDir, part ? `${name}-${part}` : name);
  }
}

// Opens a note on the documents page and waits until its rendered view shows `text`.
async function openNote(app, name, text) {
  await app.session.execute("location.hash = arguments[0]", docsRoute(note(name)));
  await waitFor(
    () => app.session.execute("const b = document.querySelector('.markdown-preview .markdown-body'); return b !== null && b.textContent.includes(arguments[0])", text),
    20000, `${name} rendered`).catch(async (error) => {
    const shown = await app.session.execute("return location.hash + ' | ' + document.body.innerText.replace(/\\s+/g, ' ').slice(0, 300)");
    throw new Error(`${error.message}; the window shows: ${shown}`);
  });
}

// Chooses the colour theme on the settings page, as a user would, and comes back.
async function chooseTheme(app, theme) {
  const back = await app.session.execute("return location.hash");
  await app.session.execute("location.hash = '#/settings'");
  await click(app, "界面");
  await click(app, theme === "dark" ? "深色" : "浅色");
  await waitFor(() => app.session.execute("return document.documentElement.getAttribute('data-theme') === arguments[0]", theme),
    10000, `the ${theme} theme`);
  await app.session.execute("location.hash = arguments[0]", back);
}

const drawn = (app) => app.session.execute(`
  const body = document.querySelector(".markdown-preview .markdown-body");
  const count = (selector) => body.querySelectorAll(selector).length;
  return {
    highlighted: count("pre.hljs[data-lang=cpp] .hljs-keyword") > 0,
    formulas: count(".katex"),
    displayFormulas: count(".katex-display"),
    checkboxes: count("input[type=checkbox]"),
    tables: count("table"),
    mermaid: count(".mermaid-rendered:not(.mermaid-error) svg"),
    flowchart: count(".flowchart-rendered:not(.flowchart-error) svg"),
    sequence: count(".sequence-rendered svg"),
    sources: count("pre[data-mermaid], pre[data-flowchart], pre[data-sequence]"),
  };`);

// What in the rendered note could run script: all of it must stay empty.
const scriptSurface = (app) => app.session.execute(`
  const body = document.querySelector(".markdown-preview .markdown-body");
  const attributes = [...body.querySelectorAll("*")].flatMap((el) => [...el.attributes].map((a) => a.name + "=" + a.value));
  return {
    ran: window.__ran ?? null,
    elements: body.querySelectorAll("script, iframe, object, embed, form").length,
    handlers: attributes.filter((a) => /^on|^formaction/i.test(a)),
    scriptAddresses: attributes.filter((a) => /javascript:/i.test(a)),
  };`);

const NOTHING_THAT_RUNS = { ran: null, elements: 0, handlers: [], scriptAddresses: [] };

const EXPECTED_DRAWING = {
  highlighted: true, formulas: 2, displayFormulas: 1, checkboxes: 2, tables: 1, mermaid: 1, flowchart: 1, sequence: 1, sources: 0,
};

// The diagrams are drawn after the text, and a formula once it comes into view: each is waited for.
async function expectShowcaseDrawn(app) {
  let last;
  await waitFor(async () => isDeepStrictEqual(last = await drawn(app), EXPECTED_DRAWING), 30000, "the drawn note")
    .catch(() => assert.deepEqual(last, EXPECTED_DRAWING));
}

const openedNote = (app) => app.session.execute("return new URLSearchParams(location.hash.split('?')[1] || '').get('file')");

async function clickLink(app, text) {
  const id = await app.session.execute(`
    const link = [...document.querySelectorAll(".markdown-preview a")].find((a) => a.textContent === arguments[0]);
    if (!link) return null;
    link.id ||= "e2e-link-" + Math.random().toString(36).slice(2);
    return link.id;`, text);
  assert.ok(id, `no link "${text}"`);
  await app.session.click(await app.session.find(`#${id}`));
}

// Clicks a link of the showcase note once it is drawn in full, and waits until `arrived` answers
// true. Until then its diagrams and formulas are still replaced under the pointer, and a click on
// a replaced link goes nowhere.
async function followLink(app, text, arrived, what) {
  await expectShowcaseDrawn(app);
  await clickLink(app, text);
  await waitFor(arrived, 20000, what);
}

export default {
  name: "markdown rendering",
  options: {
    config: {
      mode: "offline",
      repositories: [{ id: "notes", name: "notes", kind: "local", local: { root_path: root } }],
      active_repository_id: "notes",
    },
    env: { BRENLO_AUTOMATION_PRINT_PDF: printedPdf },
  },
  after: () => rmSync(workspace, { recursive: true, force: true }),
  tests: [
    ["a note renders highlighted code, formulas, a task list, a table and three diagrams in the light theme", async (app, { buildDir }) => {
      await app.waitForShownWindow(1280, 800);
      await app.inWindow("main");
      await app.session.execute("location.hash = arguments[0]", docsRoute(note("showcase.md")));
      await waitFor(() => app.session.execute("return document.querySelector('[data-mode=read]') !== null"), 20000, "the documents page");
      await click(app, "阅读");
      await openNote(app, "showcase.md", "Body text before the code.");
      assert.equal((await pageText(app)).includes("front matter stays out"), false);
      await expectShowcaseDrawn(app);
      await screenshotNote(app, buildDir, "markdown-light");
    }],

    ["the same note draws in the dark theme", async (app, { buildDir }) => {
      await chooseTheme(app, "dark");
      await openNote(app, "showcase.md", "Body text before the code.");
      await expectShowcaseDrawn(app);
      assert.equal(await app.session.execute("return getComputedStyle(document.querySelector('.sequence-rendered svg')).filter"),
        "invert(1) hue-rotate(180deg)");
      await screenshotNote(app, buildDir, "markdown-dark");
      await chooseTheme(app, "light");
    }],

    ["a hostile note runs no script and keeps no handler, frame or script address", async (app, { buildDir }) => {
      await openNote(app, "hostile.md", "Hostile note");
      await waitFor(() => app.session.execute("const img = document.querySelector('.markdown-body img'); return img !== null && img.complete"),
        10000, "the broken image to finish loading");
      await clickLink(app, "js link");
      assert.deepEqual(await scriptSurface(app), NOTHING_THAT_RUNS);
      await saveScreenshot(app, buildDir, "markdown-hostile");
    }],

    ["hostile text in code, formulas, link titles, image alts and wiki links stays text", async (app, { buildDir }) => {
      await openNote(app, "hostile-text.md", "Hostile text");
      await waitFor(() => app.session.execute("const img = document.querySelector('.markdown-body img'); return img !== null && img.complete"),
        10000, "the broken image to finish loading");
      assert.deepEqual(await scriptSurface(app), NOTHING_THAT_RUNS);
      const shown = await app.session.execute(`
        const body = document.querySelector(".markdown-preview .markdown-body");
        return { code: body.querySelector("pre code").textContent, alt: body.querySelector("img").alt, wiki: body.querySelector("a.wikilink").textContent };`);
      assert.deepEqual(shown, {
        code: `<script>window.__ran = "fence"</script><img src=x onerror="window.__ran='fence-img'">\n`,
        alt: `alt" onerror="window.__ran='alt'`,
        wiki: "wiki link",
      });
      await saveScreenshot(app, buildDir, "markdown-hostile-text");
    }],

    ["a wiki link, a relative link and a missing note's link open notes or say why not", async (app) => {
      await openNote(app, "showcase.md", "Body text before the code.");
      await followLink(app, "Project Plan", async () => (await openedNote(app)) === note("Project Plan.md"), "the wiki link's note");
      await openNote(app, "Project Plan.md", "Reached through a wiki link.");

      await openNote(app, "showcase.md", "Body text before the code.");
      await followLink(app, "other note", async () => (await openedNote(app)) === note("other.md"), "the relative link's note");
      await openNote(app, "other.md", "Reached through a relative link.");

      await openNote(app, "showcase.md", "Body text before the code.");
      const missing = `链接指向的文档不存在：${note("nowhere.md")}`;
      await followLink(app, "missing note", async () => (await pageText(app)).includes(missing), "the missing note's notice");
      assert.equal(await openedNote(app), note("showcase.md"));
    }],

    ["an anchor scrolls the note, and only web and mail addresses reach the system opener", async (app) => {
      await openNote(app, "showcase.md", "Body text before the code.");
      await app.session.execute("document.querySelector('.markdown-preview').scrollTop = 0");
      // Where the heading stands below the top of the scrolling view, in pixels; null while the
      // part of the note that holds it is not in the page yet.
      const headingOffset = () => app.session.execute(`
        const view = document.querySelector(".markdown-preview");
        const heading = document.getElementById("user-content-the-end");
        return heading && Math.round(heading.getBoundingClientRect().top - view.getBoundingClientRect().top);`);
      const before = await headingOffset();
      assert.ok(before === null || before > 800, "the heading starts out of view");
      await clickLink(app, "jump to the end");
      await waitFor(async () => {
        const offset = await headingOffset();
        return offset !== null && Math.abs(offset) < 40;
      }, 10000, "the view to scroll the heading to its top");

      // Each address starts an opener of its own: the second link is followed once the first has
      // arrived, so that the order on file is the order of the clicks.
      await clickLink(app, "web page");
      await waitFor(() => app.openedUrls().length === 1, 10000, "the web address at the opener");
      await clickLink(app, "mail");
      await waitFor(() => app.openedUrls().length === 2, 10000, "the mail address at the opener");
      assert.deepEqual(app.openedUrls(), ["https://example.com/page", "mailto:someone@example.com"]);
      assert.equal(await openedNote(app), note("showcase.md"));
    }],

    ["printing a note writes a PDF of the note alone", async (app, { buildDir }) => {
      await openNote(app, "showcase.md", "Body text before the code.");
      await expectShowcaseDrawn(app);
      await app.session.click(await app.session.find("button[data-tool=exportPdf]"));
      await waitForPrintedPdf(printedPdf);
      copyFileSync(printedPdf, join(artifactFolder(buildDir), "markdown-printed.pdf"));
      const text = execFileSync("pdftotext", ["-layout", printedPdf, "-"], { encoding: "utf8" });
      assert.match(text, /showcase\.md/);
      assert.match(text, /Rendering showcase/);
      assert.match(text, /Body text before the code\./);
      assert.match(text, /Last line\./);
      for (const frameText of ["文件列表", "设置", "导出 PDF"]) assert.equal(text.includes(frameText), false, frameText);
      await waitFor(() => app.session.execute("return document.querySelector('.markdown-print-root') === null"), 20000,
        "the print element to go after printing");
    }],

    ["the printed PDF's text layer gives back every word: ligatures, digits and Chinese, in short and long notes", async (app, { buildDir }) => {
      await app.session.execute("location.hash = arguments[0]", docsRoute(note("text-layer.md")));
      await waitFor(() => app.session.execute("return document.querySelector('[data-mode=read]') !== null"), 20000, "the documents page");
      await click(app, "阅读");
      const missing = {};
      for (const [name, firstLine, { lines }] of [
        ["text-layer.md", "The profiler reads", TEXT_LAYER],
        ["long-text-layer.md", "Image note 0:", LONG_TEXT_LAYER],
      ]) {
        await openNote(app, name, firstLine);
        rmSync(printedPdf, { force: true });
        await app.session.click(await app.session.find("button[data-tool=exportPdf]"));
        await waitForPrintedPdf(printedPdf);
        copyFileSync(printedPdf, join(artifactFolder(buildDir), name.replace(/\.md$/, ".pdf")));
        const text = execFileSync("pdftotext", [printedPdf, "-"], { encoding: "utf8" });
        // pdftotext sets spaces by the glyphs' positions (none between Chinese and a digit), so the
        // words are compared without white space.
        const squashed = text.replace(/\s+/g, "");
        const lost = lines.filter((line) => !squashed.includes(line.replace(/\s+/g, "")));
        if (lost.length > 0) missing[name] = lost;
        await waitFor(() => app.session.execute("return document.querySelector('.markdown-print-root') === null"), 20000,
          "the print element to go after printing");
      }
      assert.deepEqual(missing, {}, "lines missing from the printed text layer");
    }],
  ],
};
