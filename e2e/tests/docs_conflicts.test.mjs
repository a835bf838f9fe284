// A note another program changes while it is open, in the real window: a line appended by
// another program survives the user's typing and saving, in the source and the WYSIWYG view (the
// user is asked, reloads, types again and saves); when the window regains the focus, a changed
// note without edits is read again with a notice, and one with edits asks; a note without write
// permission shows as read-only, without the formatting row, takes no typing and keeps its bytes,
// and a change of its permission alone shows once the window regains the focus. Light and dark theme.
import assert from "node:assert/strict";
import { appendFileSync, chmodSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { App, waitFor } from "../lib/app.mjs";
import { resetDocsPage } from "../lib/docs_page.mjs";
import { cancelChooser, focusDialog } from "../lib/gtk_dialog.mjs";
import { click, clickWhenEnabled, focusInside, saveScreenshot, sendKeys, waitForText } from "../lib/page.mjs";

const CONTROL = "\uE009";
const END = "\uE010";
const DIALOG = '[data-testid="disk-change-dialog"]';
const SURFACE = { source: ".cm-content", wysiwyg: ".wysiwyg-surface" };

const root = mkdtempSync("/tmp/brenlo-e2e-conflicts-");
const CONFIG = { mode: "offline", offline: { root_path: root, ignore: [] } };
const START = "# Shared\n\nmine\n";

function note(name, text = START) {
  const path = join(root, name);
  writeFileSync(path, text);
  return path;
}
/** The note each test starts on; no test changes it. */
const START_NOTE = note("start.md");

async function openIn(app, path, view) {
  await app.session.execute("location.hash = arguments[0]", `#/docs?${new URLSearchParams({ file: path, src: "local" })}`);
  await clickWhenEnabled(app, `[data-mode="${view}"]`);
  await waitFor(() => app.session.execute(
    "const surface = document.querySelector(arguments[0]); return surface !== null && surface.innerText.includes('mine') && document.querySelector('[data-testid=doc-name]')?.textContent === arguments[1]",
    SURFACE[view], path.split("/").pop()), 30000, `${path} open in the ${view} view`);
}

const shownText = (app, view) => app.session.execute("return document.querySelector(arguments[0]).innerText", SURFACE[view]);

async function typeAtEnd(app, view, text) {
  await focusInside(app, SURFACE[view]);
  await sendKeys(app, [CONTROL, END], text);
  await waitFor(async () => (await shownText(app, view)).includes(text), 10000, `${text} typed`);
}

/** Waits for the question about the changed note, then answers it with the button of `answer`. */
async function answerDialog(app, answer, screenshot) {
  await waitFor(() => app.session.execute("return document.querySelector(arguments[0]) !== null", DIALOG), 20000, "the question about the changed note");
  if (screenshot) await saveScreenshot(app, screenshot.buildDir, screenshot.name);
  await app.session.execute("document.querySelector(`${arguments[0]} [data-answer=${arguments[1]}]`).click()", DIALOG, answer);
  await waitFor(() => app.session.execute("return document.querySelector(arguments[0]) === null", DIALOG), 10000, "the question closed");
}

/** Lets the main window lose the keyboard to a file chooser and get it back, as a user switching windows does. */
async function leaveAndComeBack(app) {
  const reply = await app.invokeLater("pick_document_file");
  await cancelChooser(await focusDialog("打开文档"));
  await reply();
  await app.inWindow("main");
}

async function setTheme(app, label) {
  await click(app, "设置", { selector: "nav a" });
  await click(app, "界面");
  await click(app, label);
}

export default {
  name: "notes changed by another program",
  options: { config: CONFIG },
  // The window holds the keyboard before a test changes a note behind it: when it gains the focus
  // later (a start still settling) the page reads a changed note again on its own, and a test
  // waiting for the question about it would never see it.
  beforeEach: async (app) => {
    await app.waitForSplashClosed();
    await resetDocsPage(app, START_NOTE, "source");
    await focusInside(app, SURFACE.source);
  },
  tests: [
    ["a line another program appended is kept when the user types and saves, in the source and the WYSIWYG view", async (app, { buildDir }) => {
      for (const view of ["source", "wysiwyg"]) {
        const path = note(`appended-${view}.md`);
        await openIn(app, path, view);
        appendFileSync(path, "\ntheirs\n");
        await typeAtEnd(app, view, "X");
        await sendKeys(app, [CONTROL, "s"]);
        await answerDialog(app, "reload", view === "source" && { buildDir, name: "conflict-dialog-light" });
        assert.equal(readFileSync(path, "utf8"), `${START}\ntheirs\n`, "nothing written");
        await waitFor(async () => (await shownText(app, view)).includes("theirs"), 20000, "the note read again");
        assert.doesNotMatch(await shownText(app, view), /X/);

        await typeAtEnd(app, view, "Y");
        await sendKeys(app, [CONTROL, "s"]);
        await waitFor(() => readFileSync(path, "utf8") !== `${START}\ntheirs\n`, 20000, "the note saved");
        const saved = readFileSync(path, "utf8");
        assert.match(saved, /theirs/, view);
        assert.match(saved, /Y/, view);
      }
    }],

    ["when the window regains the focus, a changed note is read again, or with edits the user is asked", async (app, { buildDir }) => {
      await setTheme(app, "深色");
      const path = note("focus.md");
      await openIn(app, path, "source");
      appendFileSync(path, "\ntheirs 1\n");
      await leaveAndComeBack(app);
      await waitFor(async () => (await shownText(app, "source")).includes("theirs 1"), 20000, "the note read again on focus");
      await waitForText(app, "已被其他程序修改，已重新载入");
      assert.equal(await app.session.execute("return document.querySelector('[data-testid=unsaved-badge]') === null"), true);

      await typeAtEnd(app, "source", "Z");
      appendFileSync(path, "theirs 2\n");
      await leaveAndComeBack(app);
      await answerDialog(app, "overwrite", { buildDir, name: "conflict-dialog-dark" });
      // The user chose to write their text over the other program's second line.
      await waitFor(() => !readFileSync(path, "utf8").includes("theirs 2"), 20000, "the user's text written");
      assert.match(readFileSync(path, "utf8"), /theirs 1\nZ$/);
      await setTheme(app, "浅色");
    }],

    ["two program windows on one note: A saves, then B saves; B is asked and A's edit stays", async (app, { binary }) => {
      const path = note("two-windows.md");
      await openIn(app, path, "source");
      await typeAtEnd(app, "source", "B");
      const other = await App.start(binary, { config: CONFIG });
      try {
        await other.waitForSplashClosed();
        await openIn(other, path, "source");
        await typeAtEnd(other, "source", "A");
        await sendKeys(other, [CONTROL, "s"]);
        await waitFor(() => readFileSync(path, "utf8") === `${START}A`, 20000, "A's save");
      } finally {
        await other.stop();
      }
      // B saves (the window may also have been asked already on regaining the focus: then the
      // save's own question is not asked twice).
      await app.session.execute("document.querySelector('[data-tool=save]').click()");
      await answerDialog(app, "reload");
      await waitFor(async () => (await shownText(app, "source")).includes("A"), 20000, "B shows A's edit");
      assert.doesNotMatch(await shownText(app, "source"), /B$/m);
      assert.equal(readFileSync(path, "utf8"), `${START}A`);
    }],

    ["a note without write permission shows as read-only, takes no typing and keeps its bytes; its permission changed alone shows on focus", async (app, { buildDir }) => {
      const path = note("locked.md");
      chmodSync(path, 0o444);
      for (const [theme, shot] of [["浅色", "light"], ["深色", "dark"]]) {
        await setTheme(app, theme);
        for (const view of ["source", "wysiwyg"]) {
          await openIn(app, path, view);
          await waitFor(() => app.session.execute("return document.querySelector('[data-testid=read-only-badge]')?.textContent"), 10000, "the read-only marker");
          assert.equal(await app.session.execute("return document.querySelector(arguments[0]).getAttribute('contenteditable')", SURFACE[view]), "false", view);
          assert.equal(await app.session.execute("return document.querySelector('[role=toolbar][aria-label=\"格式\"]')"), null, "no formatting row");
          await app.session.click(await app.session.find(SURFACE[view]));
          await sendKeys(app, [CONTROL, END], "typed", [CONTROL, "s"]);
          assert.doesNotMatch(await shownText(app, view), /typed/, view);
          assert.equal(await app.session.execute("return document.querySelector('[data-testid=unsaved-badge]') === null"), true, view);
        }
        await saveScreenshot(app, buildDir, `read-only-note-${shot}`);
      }
      await setTheme(app, "浅色");
      assert.equal(readFileSync(path, "utf8"), START);
      const refused = await app.invoke("write_document", { path, content: "over it" });
      assert.deepEqual(refused, { ok: false, error: `参数不合法：文件为只读，无法保存：${path}` });
      assert.equal(readFileSync(path, "utf8"), START);

      const marked = (wanted) => app.session.execute(
        "return (document.querySelector('[data-testid=read-only-badge]') !== null) === arguments[0] && document.querySelector(arguments[1]).getAttribute('contenteditable') === String(!arguments[0])",
        wanted, SURFACE.source);
      await openIn(app, path, "source");
      chmodSync(path, 0o644);
      await leaveAndComeBack(app);
      await waitFor(() => marked(false), 20000, "the note writable once the window has the focus again");
      chmodSync(path, 0o444);
      await leaveAndComeBack(app);
      await waitFor(() => marked(true), 20000, "the note read-only once the window has the focus again");
    }],
  ],
};
