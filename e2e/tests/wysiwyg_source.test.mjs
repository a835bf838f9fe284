// The WYSIWYG editor on real-world Markdown (the READMEs and docs of the front end's packages,
// all sizes, and notes of the shapes READMEs hold that are hardest to keep, padded pipe tables
// among them): an edit saved changes the file by that edit and nothing else, whatever the rest of
// the file looks like; switching views without typing, or undoing what was typed, leaves the
// note unchanged, also when it mixes line breaks. bench/wysiwyg_source runs the same edits over
// every file of the packages. A 1 MB note shows its first screen while the rest is read in: a
// character typed then is all its save changes, and find counts over the whole note; its formulas
// are drawn where the view shows them, and only there.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { waitFor } from "../lib/app.mjs";
import { clickWhenEnabled, focusInside, saveScreenshot, sendKeys, typeText } from "../lib/page.mjs";
import { makeNote } from "../../bench/docs/make_note.mjs";
import { copyInto, corpusName, describeDifference, EDIT_KINDS, editAndSave, markdownCorpus, mayHavePlace, openInView, switchView } from "../lib/markdown_corpus.mjs";
import { PADDED_TABLES, SHAPE_NOTES, writeShapeNotes } from "../lib/markdown_shapes.mjs";

const nodeModules = fileURLToPath(new URL("../../ui/node_modules", import.meta.url));
const root = mkdtempSync("/tmp/brenlo-e2e-wysiwyg-source-");
const corpus = markdownCorpus(nodeModules, 50);
const CONTROL = "\uE009";

/**
 * Runs `edit` on a fresh copy of each file until `wanted` of them had a place for it; answers
 * failures and the number done. A file whose text plainly has no such place is not opened.
 */
async function editCopies(app, files, kind, wanted) {
  const failures = [];
  let done = 0;
  for (const [index, file] of files.entries()) {
    if (done === wanted) break;
    const original = readFileSync(file, "utf8");
    if (!mayHavePlace(kind, original)) continue;
    const path = copyInto(root, file, index, nodeModules, `.${kind}`);
    await openInView(app, path, "wysiwyg");
    const outcome = await editAndSave(app, path, kind, original);
    if (outcome === "skip") continue;
    done++;
    if (outcome) failures.push(`${corpusName(file, nodeModules)}: ${outcome}`);
  }
  return { failures, done };
}

// In the page: whether the WYSIWYG view still reads in part of the note.
const WYSIWYG_BUSY = "return document.querySelector('[data-view=\"wysiwyg\"]')?.getAttribute('aria-busy') === 'true'";

// In the page: the formulas of the WYSIWYG view, how many of them are drawn, and the same of those
// in the window's visible part.
const FORMULAS = `
  const previews = [...document.querySelectorAll(".wysiwyg-surface .math-preview")];
  const drawn = (preview) => preview.querySelector(".katex") !== null;
  const inView = previews.filter((preview) => {
    const box = preview.getBoundingClientRect();
    return box.bottom > 0 && box.top < innerHeight;
  });
  return { total: previews.length, drawn: previews.filter(drawn).length, inView: inView.length, inViewDrawn: inView.filter(drawn).length };`;

/** Waits until every formula the WYSIWYG view shows is drawn; answers the formulas' figures (see FORMULAS). */
const formulasDrawnInView = (app, where) =>
  waitFor(async () => {
    const figures = await app.session.execute(FORMULAS);
    return figures.inView > 0 && figures.inViewDrawn === figures.inView ? figures : null;
  }, 30000, `the formulas shown ${where} drawn`);

export default {
  name: "WYSIWYG edits of real-world notes",
  options: { config: { mode: "offline", offline: { root_path: root, ignore: [] } } },
  tests: [
    ["a character typed at the end of the first paragraph of 50 notes is all their save changes", async (app) => {
      await app.waitForShownWindow(1280, 800);
      await app.inWindow("main");
      const { failures, done } = await editCopies(app, corpus, "paragraph", corpus.length);
      assert.deepEqual(failures, []);
      assert.ok(done >= 45, `only ${done} of the notes had a paragraph`);
    }],

    ["typing in a table cell, a list item, a heading and the last paragraph, deleting a word and pasting text change only that text", async (app) => {
      for (const kind of ["tableCell", "listItem", "heading", "lastParagraph", "deleteWord", "pasteLine"]) {
        const { failures, done } = await editCopies(app, corpus, kind, 2);
        assert.deepEqual(failures, [], kind);
        assert.equal(done, 2, `notes with a place for ${kind}`);
      }
    }],

    ["every edit in notes of HTML tables and blocks, links ending in code, links in raw HTML and reference links changes only what was edited", async (app) => {
      const notes = writeShapeNotes(join(root, "shapes"), Object.keys(SHAPE_NOTES).filter((name) => !PADDED_TABLES.includes(name)));
      const failures = [];
      for (const kind of EDIT_KINDS) {
        const result = await editCopies(app, notes, kind, notes.length);
        failures.push(...result.failures.map((failure) => `${kind}: ${failure}`));
        assert.ok(result.done > 0, `no note with a place for ${kind}`);
      }
      assert.deepEqual(failures, []);
    }],

    ["a character typed in a header cell and in a body cell of pipe tables padded to 30-300 columns, whose cells hold <p/>, <br> and wiki links, is all their save changes", async (app) => {
      const notes = writeShapeNotes(join(root, "padded"), PADDED_TABLES);
      const failures = [];
      for (const kind of ["tableCell", "bodyCell"]) {
        const result = await editCopies(app, notes, kind, notes.length);
        failures.push(...result.failures.map((failure) => `${kind}: ${failure}`));
        assert.equal(result.done, notes.length, `notes with a place for ${kind}`);
      }
      assert.deepEqual(failures, []);
    }],

    ["switching through the four views without typing, or undoing what was typed, leaves save disabled, mixed line breaks too", async (app) => {
      const text = readFileSync(corpus[25], "utf8");
      const mixed = join(root, "mixed.md");
      writeFileSync(mixed, text.split("\n").map((line, index) => (index % 3 === 0 ? `${line}\r` : line)).join("\n"));
      const crlf = join(root, "crlf.md");
      writeFileSync(crlf, text.replace(/\r?\n/g, "\r\n"));
      const notes = [mixed, crlf, ...corpus.filter((_, index) => index % 12 === 5).map((file, index) => copyInto(root, file, 900 + index, nodeModules))];
      for (const path of notes) {
        const original = readFileSync(path, "utf8");
        await openInView(app, path, "wysiwyg");
        for (const view of ["source", "split", "read", "wysiwyg"]) {
          const now = await switchView(app, view);
          assert.equal(now.saveDisabled, true, `${path} in ${view}: save disabled`);
          assert.equal(now.unsaved, false, `${path} in ${view}: not unsaved`);
        }
        await focusInside(app, ".wysiwyg-surface");
        await sendKeys(app, [CONTROL, "\uE010"], "xyz");
        await waitFor(() => app.session.execute("return Boolean(document.querySelector('[data-testid=\"unsaved-badge\"]'))"), 20000, "the typed change");
        await waitFor(async () => {
          const back = await app.session.execute("const save = document.querySelector('[data-tool=\"save\"]'); return save.disabled && !document.querySelector('[data-testid=\"unsaved-badge\"]');");
          if (!back) await sendKeys(app, [CONTROL, "z"]);
          return back;
        }, 20000, `${path}: save disabled after undo`, 300);
        await switchView(app, "source");
        const after = await switchView(app, "wysiwyg");
        assert.equal(after.saveDisabled, true, `${path}: still unchanged after the views`);
        assert.equal(readFileSync(path, "utf8"), original, describeDifference(original, readFileSync(path, "utf8")));
      }
    }],

    ["a character typed at the start of a 1 MB note while its rest is read in is all its save changes, and find counts every match", async (app) => {
      const path = join(root, "large.md");
      const original = makeNote("Large note", 1024 * 1024);
      writeFileSync(path, original);
      await openInView(app, path, "wysiwyg");
      // The cursor at the start of the title once the first screen shows it; the rest is then
      // still being read in on any machine that takes more than a moment for 1 MB.
      await waitFor(() => app.session.execute(`
        const surface = document.querySelector(".wysiwyg-surface");
        if (!surface?.querySelector("h1")?.textContent.includes("Large note")) return false;
        surface.editor.commands.setTextSelection(1);
        surface.editor.view.focus();
        return true;`), 120000, "the large note's first screen");
      await sendKeys(app, "Z");
      await waitFor(async () => !(await app.session.execute(WYSIWYG_BUSY)), 120000, "the whole note read in");
      // Blocks far from the part in view are drawn as they come near it: the last line, once scrolled to.
      await waitFor(() => app.session.execute(`
        const scroller = document.querySelector('[data-view="wysiwyg"]');
        scroller.scrollTop = scroller.scrollHeight;
        return document.querySelector('.wysiwyg-surface').textContent.includes('Large note ends here.');`), 30000, "the last line");
      await clickWhenEnabled(app, '[data-tool="save"]');
      const expected = original.replace("# Large note", "# ZLarge note");
      const saved = await waitFor(() => (readFileSync(path, "utf8") !== original ? readFileSync(path, "utf8") : null), 30000, "the note saved");
      assert.ok(saved === expected, describeDifference(expected, saved));
      // Every section heading holds "第 ".
      const sections = original.split("第 ").length - 1;
      await clickWhenEnabled(app, '[data-tool="find"]');
      const input = await waitFor(() => app.session.find('[data-testid="find-bar"] input').catch(() => null), 15000, "the find bar");
      await typeText(app, input, "第 ");
      await waitFor(async () => {
        const counter = await app.session.execute("return document.querySelector('[data-testid=find-counter]').textContent");
        return counter === `/${sections}` ? counter : null;
      }, 60000, `the find counter "/${sections}"`);
    }],

    ["on a 1 MB note the formulas in view are drawn, and those further on once scrolled to", async (app, { buildDir }) => {
      const path = join(root, "formulas.md");
      writeFileSync(path, makeNote("Formula note", 1024 * 1024));
      await openInView(app, path, "wysiwyg");
      await waitFor(async () => {
        const titled = await app.session.execute("return document.querySelector('.wysiwyg-surface h1')?.textContent.includes('Formula note') ?? false");
        return titled && !(await app.session.execute(WYSIWYG_BUSY));
      }, 120000, "the whole note read in");
      const atTop = await formulasDrawnInView(app, "at the top");
      // The note's first screen is all in the page, more of it than is near the view.
      assert.ok(atTop.drawn < atTop.total, `${atTop.drawn} of ${atTop.total} formulas in the page drawn at the top`);
      await app.session.execute(`
        let scroller = document.querySelector(".wysiwyg-surface");
        while (scroller.scrollHeight <= scroller.clientHeight || !/auto|scroll/.test(getComputedStyle(scroller).overflowY)) scroller = scroller.parentElement;
        scroller.scrollTop = scroller.scrollHeight / 2;`);
      const halfway = await formulasDrawnInView(app, "halfway down");
      await saveScreenshot(app, buildDir, "wysiwyg-formulas-halfway");
      assert.ok(halfway.drawn > atTop.drawn && halfway.drawn < halfway.total, `${halfway.drawn} of ${halfway.total} formulas in the page drawn halfway down`);
    }],
  ],
};
