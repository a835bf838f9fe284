// The documents page's editors in the real window, on notes of a local repository: switching
// views keeps a note byte for byte and Save As writes its original bytes and continues on the new
// file, typing marks it unsaved and Ctrl+S writes exactly the change, keys typed in the WYSIWYG
// editor reach the note in order and through its input rules, find counts and steps through
// matches, and the formatting row works in both editors.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "../lib/app.mjs";
import {
  CONTROL, docsState, editorSelector, openNote, resetDocsPage, setView, undoToBaseline, waitForDocsState,
} from "../lib/docs_page.mjs";
import { choosePath, focusDialog } from "../lib/gtk_dialog.mjs";
import { clickWhenEnabled, focusInside, sendKeys, typeText } from "../lib/page.mjs";

const END = "\uE010";

const root = mkdtempSync("/tmp/brenlo-e2e-docs-editors-");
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
  start: join(root, "start.md"),
  main: join(root, "main.md"),
  saved: join(root, "saved.md"),
  find: join(root, "find.md"),
  format: join(root, "format.md"),
  typed: join(root, "typed.md"),
};
writeFileSync(notes.start, "# Start\n");
writeFileSync(notes.main, NOTE);
writeFileSync(notes.saved, NOTE);
writeFileSync(notes.find, "aaaa\n\nAA bb aa\n");
writeFileSync(notes.format, "word");
writeFileSync(notes.typed, "# Typed\n\nalpha\n");

const read = (path) => readFileSync(path, "utf8");

const focusEditor = (app, view) => focusInside(app, editorSelector(view));

const sourceText = (app) => app.session.execute(
  "return [...document.querySelectorAll('.cm-content .cm-line')].map((line) => line.textContent).join('\\n')");

async function findCounter(app, query) {
  if (!(await docsState(app)).findBar) await clickWhenEnabled(app, '[data-tool="find"]');
  const input = await waitFor(() => app.session.find('[data-testid="find-bar"] input').catch(() => null), 15000, "the find bar");
  await typeText(app, input, query);
  return (expected) => waitFor(async () => {
    const text = await app.session.execute("return document.querySelector('[data-testid=find-counter]').textContent");
    return text === expected ? text : null;
  }, 15000, `the find counter "${expected}"`);
}

export default {
  name: "documents page editors",
  options: { config: { mode: "offline", offline: { root_path: root, ignore: [] } } },
  beforeEach: (app) => resetDocsPage(app, notes.start),
  tests: [
    ["switching views without typing keeps the note, and Save As writes its original bytes and continues on the copy", async (app) => {
      await app.waitForShownWindow(1280, 800);
      await openNote(app, notes.main, "wysiwyg");
      for (const view of ["source", "split", "read", "wysiwyg"]) {
        await setView(app, view);
        const now = await docsState(app);
        assert.equal(now.saveDisabled, true, `save is disabled in ${view}`);
        assert.equal(now.unsaved, false);
      }
      const copy = join(root, "copy.md");
      await clickWhenEnabled(app, '[data-tool="saveAs"]');
      await choosePath(await focusDialog("保存文件"), copy);
      await waitFor(() => existsSync(copy) && read(copy).length > 0, 20000, "the saved copy");
      assert.equal(read(copy), NOTE);
      await waitForDocsState(app, { name: "copy.md" }, "the page on the copy");
    }],

    ["typing marks the note unsaved, undo back disables save, Ctrl+S writes exactly the change", async (app) => {
      await openNote(app, notes.saved, "source");
      await focusEditor(app, "source");
      await sendKeys(app, [CONTROL, END], "Y");
      await waitForDocsState(app, { unsaved: true, saveDisabled: false }, "the unsaved badge");
      await sendKeys(app, [CONTROL, "z"]);
      await waitForDocsState(app, { unsaved: false, saveDisabled: true }, "save disabled after undo");

      await sendKeys(app, "Z");
      await waitForDocsState(app, { unsaved: true }, "a new change");
      await sendKeys(app, [CONTROL, "s"]);
      await waitFor(() => read(notes.saved) === NOTE + "Z", 20000, "the saved change");
      await waitForDocsState(app, { unsaved: false, saveDisabled: true }, "the saved state");
    }],

    ["keys typed in the WYSIWYG editor reach the note in order, through its input rules, and undo takes them back", async (app) => {
      await openNote(app, notes.typed, "wysiwyg");
      await focusEditor(app, "wysiwyg");
      await sendKeys(app, [CONTROL, END], " beta");
      await waitForDocsState(app, { unsaved: true }, "the unsaved badge");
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
      const now = await docsState(app);
      assert.equal(now.findDisabled, true);
      assert.equal(now.formatRow, false);
      await sendKeys(app, [CONTROL, "f"]);
      assert.equal((await docsState(app)).findBar, false);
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
  ],
};
