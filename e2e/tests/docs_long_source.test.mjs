// The documents page's source editor and outline on a long note, and its top row, in the real
// window: the line numbers in view are right and painted wherever the note is scrolled, the
// outline draws the headings scrolled to and jumps to the one clicked, a long note name gives way
// to the view buttons, and the PDF export holds the note's text.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "../lib/app.mjs";
import { CONTROL, docsRoute, editorSelector, go, openNote, resetDocsPage, undoToBaseline, waitForDocsState } from "../lib/docs_page.mjs";
import { assertViewButtonsOnOneLine, docsToolbarLayout } from "../lib/docs_toolbar.mjs";
import { click, clickWhenEnabled, focusInside, saveScreenshot, sendKeys } from "../lib/page.mjs";
import { waitForPrintedPdf } from "../lib/printed_pdf.mjs";
import { ELEMENT } from "../lib/webdriver.mjs";

const END = "\uE010";
const HOME = "\uE011";
const TAB = "\uE004";
const ENTER = "\uE007";

const root = mkdtempSync("/tmp/brenlo-e2e-docs-long-source-");
const notes = {
  start: join(root, "start.md"),
  other: join(root, "other.md"),
  long: join(root, "long.md"),
  longName: join(root, "Markdown Cheatsheet：团队写作约定、标题、列表、表格、代码块、公式与图表的完整示例合集.md"),
};
const SECTIONS = 600;
writeFileSync(notes.start, "# Start\n");
writeFileSync(notes.other, "# Other\n");
writeFileSync(notes.longName, "# Cheatsheet\n");
writeFileSync(notes.long, Array.from({ length: SECTIONS }, (_, index) => `# Section ${index + 1}\n\n## Detail ${index + 1}\n\nText.\n`).join("\n"));

// Under automation the program prints to this file instead of showing the print dialog.
const printedPdf = join(root, "printed.pdf");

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
  name: "documents page long source",
  options: {
    config: { mode: "offline", offline: { root_path: root, ignore: [] } },
    env: { BRENLO_AUTOMATION_PRINT_PDF: printedPdf },
  },
  // A test that fails while the dark theme is on leaves it on: the next starts in the light one.
  beforeEach: async (app) => {
    await app.inWindow("main");
    if (await app.session.execute("return document.documentElement.dataset.theme === 'dark'")) await setTheme(app, "浅色");
    await resetDocsPage(app, notes.start);
  },
  tests: [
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
      // Clicked as a user would: a selection set in the page before the editor has the focus may
      // give way to the editor's own, at the note's start.
      const line = await app.session.execute("return [...document.querySelectorAll('.cm-content .cm-line')].find((line) => line.textContent === arguments[0])", heading);
      await app.session.click(line[ELEMENT]);
      await waitFor(async () => (await app.session.execute("return document.querySelector('.cm-activeLine')?.textContent")) === heading, 15000, `the cursor on ${heading}`);
      await sendKeys(app, HOME, ENTER, ENTER);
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
        await focusInside(app, editorSelector("source"));
        await sendKeys(app, [CONTROL, END], "!");
        await waitForDocsState(app, { unsaved: true }, "the unsaved badge");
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
