// Latin punctuation keeps Latin glyphs in both UI languages, on a Chinese desktop: the curly
// quotes and the dash of an English note, in the read view and in the file tree's name, are drawn
// with the Latin font, not at the full width a CJK font gives them; the Chinese text beside them
// still gets a CJK font; and the printed PDF's text holds both, the punctuation in a Latin font.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "../lib/app.mjs";
import { waitForPrintedPdf } from "../lib/printed_pdf.mjs";
import { click, clickWhenEnabled, saveScreenshot, waitForText } from "../lib/page.mjs";

const root = mkdtempSync("/tmp/brenlo-e2e-latin-punctuation-");
process.once("exit", () => rmSync(root, { recursive: true, force: true }));
const NAME = "It’s notes.md";
const notePath = join(root, NAME);
writeFileSync(notePath, "# Quotes\n\nIt’s a “quoted” word – and a dash.\n\n中文的句子。\n");
const printedPdf = join(root, "printed.pdf");

// Characters measured, each with the widest it may be drawn, in ems of its element's font size: a
// CJK font draws each of them a full em wide.
const NARROW = [["’", 0.5], ["“", 0.5], ["”", 0.5], ["–", 0.75]];

/**
 * The width of each character of NARROW (its first occurrence in the text under `selector`) in
 * ems of its element's font size, measured on the drawn text with a Range; and the same for the
 * first Han character there, if any.
 */
const measure = (app, selector) =>
  app.session.execute(`
    const [selector, characters] = arguments;
    const root = document.querySelector(selector);
    if (!root) return null;
    const widthOf = (character) => {
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const at = node.data.indexOf(character);
        if (at < 0) continue;
        const range = document.createRange();
        range.setStart(node, at);
        range.setEnd(node, at + character.length);
        const size = parseFloat(getComputedStyle(node.parentElement).fontSize);
        return Math.round((range.getBoundingClientRect().width / size) * 100) / 100;
      }
      return null;
    };
    return Object.fromEntries([...characters, "中"].map((character) => [character, widthOf(character)]));`,
  selector, NARROW.map(([character]) => character));

function assertLatinWidths(widths, where) {
  assert.ok(widths, `${where}: nothing to measure`);
  for (const [character, widest] of NARROW) {
    if (widths[character] === null) continue;
    assert.ok(widths[character] < widest, `${where}: ${character} drawn ${widths[character]} em wide: ${JSON.stringify(widths)}`);
  }
}

async function openInReadView(app) {
  await app.session.execute("location.hash = arguments[0]", `#/docs?${new URLSearchParams({ file: notePath, src: "local" })}`);
  await clickWhenEnabled(app, '[data-mode="read"]');
  await waitFor(() => app.session.execute(
    "const body = document.querySelector('.markdown-preview .markdown-body'); return !!body && body.textContent.includes('中文的句子')"),
  20000, "the note in the read view");
}

async function expectLatinGlyphs(app, buildDir, locale) {
  await openInReadView(app);
  const inNote = await measure(app, ".markdown-preview .markdown-body");
  assertLatinWidths(inNote, `the read view, ${locale} UI`);
  // The Chinese line is still drawn by a CJK font, a full em to the character.
  assert.ok(inNote["中"] > 0.9, `the Chinese text, ${locale} UI: ${JSON.stringify(inNote)}`);
  const treeRow = await app.session.execute(
    "const row = [...document.querySelectorAll('aside [role=treeitem]')].find((item) => item.textContent.includes(arguments[0])); if (row) row.dataset.measured = '1'; return !!row",
    NAME.replace(/\.md$/, ""));
  assert.ok(treeRow, `the note's row in the file tree, ${locale} UI`);
  assertLatinWidths(await measure(app, "[data-measured='1']"), `the file tree, ${locale} UI`);
  await saveScreenshot(app, buildDir, `latin-punctuation-${locale}`);
}

export default {
  name: "Latin punctuation",
  options: {
    config: { mode: "offline", locale: "en-US", offline: { root_path: root, ignore: [] } },
    // A Chinese desktop: the font matching prefers CJK fonts for generic families.
    env: { BRENLO_AUTOMATION_PRINT_PDF: printedPdf, LANG: "zh_CN.UTF-8", FC_LANG: "zh-cn" },
  },
  tests: [
    ["an English note's quotes and dash are drawn narrow in the read view and the tree, in English", async (app, { buildDir }) => {
      await app.inWindow("main");
      await expectLatinGlyphs(app, buildDir, "en-US");
    }],

    ["the printed PDF holds the quotes and the dash, set in a Latin font", async (app) => {
      await openInReadView(app);
      rmSync(printedPdf, { force: true });
      await clickWhenEnabled(app, '[data-tool="exportPdf"]');
      await waitForPrintedPdf(printedPdf);
      const text = execFileSync("pdftotext", [printedPdf, "-"], { encoding: "utf8" });
      assert.match(text, /It’s a “quoted” word – and a dash\./);
      // The Chinese beside it keeps its characters too (文, not the radical ⽂ of the same glyph).
      assert.match(text, /中文的句子。/);
      const fonts = execFileSync("pdffonts", [printedPdf], { encoding: "utf8" });
      assert.match(fonts, /NotoSans-|DejaVuSans/, fonts);
      await waitFor(() => app.session.execute("return document.querySelector('.markdown-print-root') === null"), 20000,
        "the print element to go after printing");
    }],

    ["in Chinese the same note's quotes and dash stay narrow", async (app, { buildDir }) => {
      await click(app, "Settings", { selector: "nav a" });
      await click(app, "Interface", { selector: "aside a" });
      // The section is drawn after the click: its language list is there once its heading is.
      await waitForText(app, "Interface language");
      const select = await app.session.find("#locale-select");
      await app.session.call("POST", `/element/${select}/click`, {});
      await app.session.call("POST", `/element/${await app.session.find('#locale-select option[value="zh-CN"]')}/click`, {});
      await waitForText(app, "界面语言");
      assert.equal(await app.session.execute("return document.documentElement.lang"), "zh-CN");
      await expectLatinGlyphs(app, buildDir, "zh-CN");
    }],
  ],
};
