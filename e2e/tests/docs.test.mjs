// The documents page in the real window, on notes of a local repository: switching views keeps a
// note byte for byte, typing marks it unsaved and Ctrl+S writes exactly the change, keys typed in
// the WYSIWYG editor reach the note in order and through its input rules, find counts
// and steps through matches, the formatting row works in both editors, a dirty note asks before
// another note opens, Save As continues on the new file, the PDF export holds the note's text, and
// a long note's outline draws the headings scrolled to and jumps to the one clicked, and a long
// note name gives way to the view buttons.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "../lib/app.mjs";
import { assertViewButtonsOnOneLine, docsToolbarLayout } from "../lib/docs_toolbar.mjs";
import { choosePath, focusDialog } from "../lib/gtk_dialog.mjs";
import { click, clickWhenEnabled, focusInside, saveScreenshot, sendKeys, typeText } from "../lib/page.mjs";
import { waitForPrintedPdf } from "../lib/printed_pdf.mjs";

const CONTROL = "\uE009";
const END = "\uE010";
const HOME = "\uE011";
const TAB = "\uE004";
const ENTER = "\uE007";

const root = mkdtempSync("/tmp/brenlo-e2e-docs-");
// Front matter, CRLF line ends, trailing spaces, a table, formulas, a diagram and a wiki link:
// everything a WYSIWYG round trip could rewrite.
const NOTE = [
  "---", "title: 示例", "tags: [a, b]", "---",
  "# 标题  ", "", "正文 with trailing spaces   ", "",
  "| a | b |", "|---|:-:|", "| 1 | 2 |", "",
  "行内 $x^2$ 和 [[Wiki Link]]", "", "$$", "\\int_0^1 x\\,dx", "$$", "",
  "```mermaid", "graph TD", "  A-->B", "```", "",
  "* star item", "",
].join("\r\n");
const notes = {
  main: join(root, "main.md"),
  find: join(root, "find.md"),
  format: join(root, "format.md"),
  other: join(root, "other.md"),
  third: join(root, "third.md"),
  typed: join(root, "typed.md"),
  long: join(root, "long.md"),
  longName: join(root, "Markdown Cheatsheet：团队写作约定、标题、列表、表格、代码块、公式与图表的完整示例合集.md"),
};
const SECTIONS = 600;
writeFileSync(notes.main, NOTE);
writeFileSync(notes.find, "aaaa\n\nAA bb aa\n");
writeFileSync(notes.format, "word");
writeFileSync(notes.other, "# Other\n");
writeFileSync(notes.third, "# Third\n");
writeFileSync(notes.typed, "# Typed\n\nalpha\n");
writeFileSync(notes.longName, "# Cheatsheet\n");
writeFileSync(notes.long, Array.from({ length: SECTIONS }, (_, index) => `# Section ${index + 1}\n\n## Detail ${index + 1}\n\nText.\n`).join("\n"));

const read = (path) => readFileSync(path, "utf8");
// Under automation the program prints to this file instead of showing the print dialog.
const printedPdf = join(root, "printed.pdf");

function docsRoute(path) {
  return `#/docs?${new URLSearchParams({ file: path, src: "local" })}`;
}

async function go(app, route) {
  await app.session.execute("location.hash = arguments[0]", route);
}

const state = (app) => app.session.execute(`
  const tool = (name) => document.querySelector('[data-tool="' + name + '"]');
  return {
    name: document.querySelector('[data-testid="doc-name"]')?.textContent ?? null,
    saveDisabled: tool("save")?.disabled ?? null,
    findDisabled: tool("find")?.disabled ?? null,
    unsaved: Boolean(document.querySelector('[data-testid="unsaved-badge"]')),
    formatRow: Boolean(document.querySelector('[data-action="bold"]')),
    dialog: Boolean(document.querySelector('[data-testid="unsaved-dialog"]')),
    hash: location.hash,
    view: document.querySelector("[data-view]")?.dataset.view ?? null,
  };`);

const waitForState = (app, wanted, what) =>
  waitFor(async () => {
    const now = await state(app);
    return Object.entries(wanted).every(([key, value]) => now[key] === value) ? now : null;
  }, 20000, what);

/**
 * Undo until the note is back at what was loaded. Keys that reach the editor further apart than its
 * undo grouping delay (half a second), as on a busy machine, are undone one group at a time; an undo
 * with nothing left to undo changes nothing.
 */
const undoToBaseline = (app) =>
  waitFor(async () => {
    const now = await state(app);
    if (!now.unsaved && now.saveDisabled) return now;
    await sendKeys(app, [CONTROL, "z"]);
    return null;
  }, 20000, "save disabled after undo", 300);

// The editor of the current view, mounted and ready for keys.
function editorSelector(view) {
  return view === "wysiwyg" ? ".wysiwyg-surface" : ".cm-content";
}

async function openNote(app, path, view = "wysiwyg") {
  await go(app, docsRoute(path));
  await waitForState(app, { name: path.split("/").pop() }, `the note ${path}`);
  await setView(app, view);
}

async function setView(app, view) {
  await clickWhenEnabled(app, `[data-mode="${view}"]`);
  await waitForState(app, { view }, `the ${view} view`);
  if (view !== "read") await waitFor(() => app.session.execute("return Boolean(document.querySelector(arguments[0]))", editorSelector(view)), 20000, `the ${view} editor`);
}

const focusEditor = (app, view) => focusInside(app, editorSelector(view));

const sourceText = (app) => app.session.execute(
  "return [...document.querySelectorAll('.cm-content .cm-line')].map((line) => line.textContent).join('\\n')");

async function findCounter(app, query) {
  if (!(await app.session.execute("return Boolean(document.querySelector('[data-testid=find-bar]'))"))) await clickWhenEnabled(app, '[data-tool="find"]');
  const input = await waitFor(() => app.session.find('[data-testid="find-bar"] input').catch(() => null), 15000, "the find bar");
  await typeText(app, input, query);
  return (expected) => waitFor(async () => {
    const text = await app.session.execute("return document.querySelector('[data-testid=find-counter]').textContent");
    return text === expected ? text : null;
  }, 15000, `the find counter "${expected}"`);
}

// The headings of the long note shown in the source editor, each with the line number placed
// beside it and that number's box in the window ([heading, null, null] when there is none): a
// heading "# Section N" is line 6 (N - 1) + 1 of the note.
const numberedHeadings = (app) => app.session.execute(`
  const box = document.querySelector(".cm-scroller").getBoundingClientRect();
  const numbers = [...document.querySelectorAll(".cm-lineNumbers .cm-gutterElement")].map((element) => ({ text: element.textContent, box: element.getBoundingClientRect().toJSON() }));
  return [...document.querySelectorAll(".cm-content .cm-line")]
    .map((line) => ({ text: line.textContent, top: line.getBoundingClientRect().top }))
    .filter((line) => /^# Section \\d+$/.test(line.text) && line.top >= box.top && line.top < box.bottom - 40)
    .map((line) => {
      const number = numbers.find((number) => Math.abs(number.box.top - line.top) < 1 && number.box.left >= box.left && number.box.right <= box.right);
      return [line.text, number?.text ?? null, number?.box ?? null];
    });`);

/**
 * The darkest grey (0 black to 1 white) the window shows in a box of its page: text drawn there
 * is dark; a number placed there but never painted leaves the light background.
 */
async function darkestInk(app, { left, top, width, height }) {
  const screenshot = Buffer.from(await app.session.screenshot(), "base64");
  const crop = `${Math.round(width)}x${Math.round(height)}+${Math.round(left)}+${Math.round(top)}`;
  return Number(execFileSync("convert", ["png:-", "-crop", crop, "-colorspace", "gray", "-format", "%[fx:minima]", "info:"], { input: screenshot, encoding: "utf8" }));
}

const headingLine = (heading) => String(6 * (Number(heading.split(" ").pop()) - 1) + 1);

const outlineEntries = (app) => app.session.execute("return [...document.querySelectorAll('[data-testid=outline] button')].map((button) => button.textContent)");

async function setTheme(app, label) {
  await click(app, "设置", { selector: "nav a" });
  await click(app, "界面");
  await click(app, label);
}

export default {
  name: "documents page",
  options: {
    config: { mode: "offline", offline: { root_path: root, ignore: [] } },
    env: { BRENLO_AUTOMATION_PRINT_PDF: printedPdf },
  },
  tests: [
    ["switching views without typing keeps the note, and Save As writes its original bytes", async (app) => {
      await app.waitForShownWindow(1280, 800);
      await app.inWindow("main");
      await openNote(app, notes.main, "wysiwyg");
      for (const view of ["source", "split", "read", "wysiwyg"]) {
        await setView(app, view);
        const now = await state(app);
        assert.equal(now.saveDisabled, true, `save is disabled in ${view}`);
        assert.equal(now.unsaved, false);
      }
      const copy = join(root, "copy.md");
      await clickWhenEnabled(app, '[data-tool="saveAs"]');
      await choosePath(await focusDialog("保存文件"), copy);
      await waitFor(() => existsSync(copy) && read(copy).length > 0, 20000, "the saved copy");
      assert.equal(read(copy), NOTE);
      await waitForState(app, { name: "copy.md" }, "the page on the copy");
    }],

    ["typing marks the note unsaved, undo back disables save, Ctrl+S writes exactly the change", async (app) => {
      await openNote(app, notes.main, "source");
      await focusEditor(app, "source");
      await sendKeys(app, [CONTROL, END], "Y");
      await waitForState(app, { unsaved: true, saveDisabled: false }, "the unsaved badge");
      await sendKeys(app, [CONTROL, "z"]);
      await waitForState(app, { unsaved: false, saveDisabled: true }, "save disabled after undo");

      await sendKeys(app, "Z");
      await waitForState(app, { unsaved: true }, "a new change");
      await sendKeys(app, [CONTROL, "s"]);
      await waitFor(() => read(notes.main) === NOTE + "Z", 20000, "the saved change");
      await waitForState(app, { unsaved: false, saveDisabled: true }, "the saved state");
    }],

    ["keys typed in the WYSIWYG editor reach the note in order, through its input rules, and undo takes them back", async (app) => {
      await openNote(app, notes.typed, "wysiwyg");
      await focusEditor(app, "wysiwyg");
      await sendKeys(app, [CONTROL, END], " beta");
      await waitForState(app, { unsaved: true }, "the unsaved badge");
      await undoToBaseline(app);

      // "## " at the start of a new line makes it a heading.
      await sendKeys(app, " beta\uE007## Sub");
      await waitFor(() => app.session.execute("return document.querySelector('.wysiwyg-surface h2')?.textContent ?? null"), 15000, "the typed heading");
      await sendKeys(app, [CONTROL, "s"]);
      await waitFor(() => read(notes.typed) === "# Typed\n\nalpha beta\n\n## Sub\n", 20000, "the typed text saved");
    }],

    ["find counts and steps through matches in both editors; read mode has neither find nor formatting", async (app) => {
      for (const view of ["wysiwyg", "source"]) {
        await openNote(app, notes.find, view);
        const counter = await findCounter(app, "aa");
        await counter("/4");
        await sendKeys(app, "\uE007");  // Enter: the first match
        await counter("1/4");
        await clickWhenEnabled(app, '[aria-label="下一个"]');
        await counter("2/4");
        await clickWhenEnabled(app, '[aria-label="上一个"]');
        await counter("1/4");
        const none = await findCounter(app, "zz");
        await none("无匹配");
        await clickWhenEnabled(app, '[data-testid="find-bar"] [aria-label="关闭"]');
      }
      await setView(app, "read");
      const now = await state(app);
      assert.equal(now.findDisabled, true);
      assert.equal(now.formatRow, false);
      await sendKeys(app, [CONTROL, "f"]);
      assert.equal(await app.session.execute("return Boolean(document.querySelector('[data-testid=find-bar]'))"), false);
    }],

    ["the formatting row works in both editors", async (app) => {
      await openNote(app, notes.format, "source");
      await focusEditor(app, "source");
      await sendKeys(app, [CONTROL, "a"]);
      await clickWhenEnabled(app, '[data-action="bold"]');
      await waitFor(async () => (await sourceText(app)) === "**word**", 15000, "bold in the source");
      await clickWhenEnabled(app, '[data-action="h2"]');
      await waitFor(async () => (await sourceText(app)) === "## **word**", 15000, "a heading in the source");

      await setView(app, "wysiwyg");
      await focusEditor(app, "wysiwyg");
      await sendKeys(app, [CONTROL, "a"]);
      await clickWhenEnabled(app, '[data-action="h2"]');
      await clickWhenEnabled(app, '[data-action="blockquote"]');
      await waitFor(() => app.session.execute("return Boolean(document.querySelector('.wysiwyg-surface blockquote strong'))"), 15000, "a quotation in the WYSIWYG editor");
      await setView(app, "source");
      await waitFor(async () => (await sourceText(app)).startsWith("> **word**"), 15000, "the quotation in the source");
    }],

    ["a dirty note asks before another opens: cancel stays, don't save discards, save writes then opens", async (app) => {
      await openNote(app, notes.format, "source");
      await waitForState(app, { unsaved: true }, "the format note still unsaved");
      const formatRoute = (await state(app)).hash;

      await go(app, docsRoute(notes.other));
      await waitForState(app, { dialog: true }, "the unsaved-changes dialog");
      await clickWhenEnabled(app, '[data-answer="cancel"]');
      await waitForState(app, { dialog: false, name: "format.md", hash: formatRoute }, "the location back on the open note");

      await go(app, docsRoute(notes.other));
      await waitForState(app, { dialog: true }, "the dialog again");
      await clickWhenEnabled(app, '[data-answer="discard"]');
      await waitForState(app, { name: "other.md", unsaved: false }, "the other note");
      assert.equal(read(notes.format), "word");

      await setView(app, "source");
      await focusEditor(app, "source");
      await sendKeys(app, [CONTROL, END], "!");
      await waitForState(app, { unsaved: true }, "the other note changed");
      await go(app, docsRoute(notes.third));
      await waitForState(app, { dialog: true }, "the dialog for the third note");
      await clickWhenEnabled(app, '[data-answer="save"]');
      await waitForState(app, { name: "third.md", unsaved: false }, "the third note");
      await waitFor(() => read(notes.other) === "# Other\n!", 20000, "the other note saved");
    }],

    ["export to PDF prints the note's text", async (app) => {
      await openNote(app, notes.other, "read");
      await clickWhenEnabled(app, '[data-tool="exportPdf"]');
      await waitForPrintedPdf(printedPdf);
      const text = execFileSync("pdftotext", [printedPdf, "-"], { encoding: "utf8" });
      assert.match(text, /Other/);
      assert.match(text, /other\.md/);
    }],

    ["the source editor numbers the lines in view wherever a long note is scrolled, and after lines are added", async (app) => {
      await openNote(app, notes.long, "source");
      for (const ratio of [0, 0.5, 1]) {
        await app.session.execute("const scroller = document.querySelector('.cm-scroller'); scroller.scrollTop = (scroller.scrollHeight - scroller.clientHeight) * arguments[0];", ratio);
        const headings = await waitFor(async () => {
          const shown = await numberedHeadings(app);
          return shown.length > 0 && shown.every(([, number]) => number !== null) ? shown : null;
        }, 15000, `numbered headings scrolled to ${ratio}`);
        assert.deepEqual(headings.map(([, number]) => number), headings.map(([heading]) => headingLine(heading)), `scrolled to ${ratio}`);
        await waitFor(async () => (await darkestInk(app, headings[0][2])) < 0.6, 15000, `the number ${headings[0][1]} painted, scrolled to ${ratio}`);
      }
      // Two lines typed above the first heading in view move its number on by two.
      const [[heading]] = await numberedHeadings(app);
      await app.session.execute("const line = [...document.querySelectorAll('.cm-content .cm-line')].find((line) => line.textContent === arguments[0]); getSelection().collapse(line, 0); line.closest('.cm-content').focus();", heading);
      await sendKeys(app, ENTER, ENTER);
      await waitFor(async () => (await numberedHeadings(app)).find(([text]) => text === heading)?.[1] === String(Number(headingLine(heading)) + 2), 15000, "the heading's number after two new lines");
      await undoToBaseline(app);
    }],

    ["a long note's outline draws the headings scrolled to, Tab steps on through them, and a click puts the source editor on that heading", async (app, { buildDir }) => {
      await openNote(app, notes.long, "source");
      await waitFor(async () => (await outlineEntries(app)).includes("Section 1"), 15000, "the outline");
      assert.ok((await outlineEntries(app)).length < 100, "only the headings near the top are drawn");
      await saveScreenshot(app, buildDir, "docs-outline-light");

      // Tab steps on through the headings past those first drawn.
      const focused = () => app.session.execute("return document.activeElement?.textContent");
      await app.session.execute("[...document.querySelectorAll('[data-testid=outline] button')].find((button) => button.textContent === 'Section 1').focus()");
      const entry = (index) => `${index % 2 === 0 ? "Section" : "Detail"} ${Math.floor(index / 2) + 1}`;
      for (let index = 1; index <= 60; index++) {
        await sendKeys(app, TAB);
        await waitFor(async () => (await focused()) === entry(index), 15000, `the focus on ${entry(index)}`);
      }

      await app.session.execute("const list = document.querySelector('[data-testid=outline] > div'); list.scrollTop = list.scrollHeight;");
      const last = `Section ${SECTIONS}`;
      await waitFor(async () => (await outlineEntries(app)).includes(last), 15000, "the outline's end");
      await click(app, last, { within: "[data-testid=outline]" });
      await waitFor(async () => (await app.session.execute("return document.querySelector('.cm-activeLine')?.textContent")) === `# ${last}`,
        15000, "the cursor on the last section's heading");

      await setTheme(app, "深色");
      await go(app, docsRoute(notes.long));
      await waitFor(async () => (await outlineEntries(app)).includes("Section 1"), 15000, "the outline in the dark theme");
      await saveScreenshot(app, buildDir, "docs-outline-dark");
      await setTheme(app, "浅色");
    }],

    ["a long note name gives way to the view buttons: cut with an ellipsis, whole in its tooltip", async (app, { buildDir }) => {
      const name = notes.longName.split("/").pop();
      for (const theme of ["深色", "浅色"]) {
        await setTheme(app, theme);
        await openNote(app, notes.longName, "source");
        await focusEditor(app, "source");
        await sendKeys(app, [CONTROL, END], "!");
        await waitForState(app, { unsaved: true }, "the unsaved badge");
        const layout = await docsToolbarLayout(app);
        assertViewButtonsOnOneLine(assert, layout);
        assert.deepEqual(layout.name, { text: name, title: name, cut: true });
        assert.equal(layout.badge, "未保存");
        await saveScreenshot(app, buildDir, `docs-long-name-${theme === "深色" ? "dark" : "light"}`);
        await undoToBaseline(app);
      }
    }],
  ],
};
