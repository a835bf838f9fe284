// The WYSIWYG view stays where the user put it, in the real window: a note opens at its top with its
// title in view (light and dark theme; a short note, one a few screens long read in at once, and a
// long one read in after its first screen); a click in the editor and a right click on a file of
// the tree move nothing, and the tree's menu stays open and deletes the file; a soft line break
// shows as a space and is saved as it was; find marks the match it goes to while the focus stays
// in the find bar, and Enter goes on to the next one, also when pressed right after the query; a
// click on an embed puts the caret there and opens nothing, while a click on a wiki link beside it
// opens its target.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeNote } from "../../bench/docs/make_note.mjs";
import { waitFor } from "../lib/app.mjs";
import { chooseMenuItem, openContextMenu, rowSelector, rowShown, shownDialogText, waitForDialogClosed, waitForRow } from "../lib/file_tree.mjs";
import { click, clickWhenEnabled, focusInside, saveScreenshot, sendKeys, typeText } from "../lib/page.mjs";

const CONTROL = "\uE009";
const END = "\uE010";
const ENTER = "\uE007";
const VIEW = '[data-view="wysiwyg"]';

const root = mkdtempSync("/tmp/brenlo-e2e-wysiwyg-view-");
const paragraphs = (count, text) => Array.from({ length: count }, (_, index) => text(index + 1)).join("\n\n");
const BREAKS = "# Breaks\n\nSee [the page](https://example.com/page)\nfor details, **bold**\nafter, `code`\nand <https://example.com>\nend.\n";
const notes = {
  short: { path: join(root, "short.md"), title: "Short note", text: "# Short note\n\nOne paragraph.\n" },
  long: { path: join(root, "long.md"), title: "Long note", text: makeNote("Long note", 200 * 1024) },
  // Taller than the view, yet read in at once (no part of it is drawn later).
  page: {
    path: join(root, "page.md"),
    title: "A page",
    text: `# A page\n\n${paragraphs(50, (n) => `Paragraph ${n} with [a link](https://example.com/${n}) and **bold** text, long enough to run over most of a line.`)}\n`,
  },
  breaks: { path: join(root, "breaks.md"), title: "Breaks", text: BREAKS },
  find: {
    path: join(root, "find.md"),
    title: "Find",
    text: `# Find\n\nThe first needle.\n\n${paragraphs(120, (n) => `Filler ${n}.`)}\n\nThe second needle.\n\n${paragraphs(120, (n) => `More ${n}.`)}\n\nThe last needle.\n`,
  },
};
for (const { path, text } of Object.values(notes)) writeFileSync(path, text);
// Embeds of a picture and of a note that are both there, and a wiki link to a note that is not.
const EMBEDS = "# Embeds\n\nA picture ![[picture.jpg]] beside the note.\n\nA note ![[linked]] shown in place.\n\nA link to [[nowhere]] at last.\n";
notes.embeds = { path: join(root, "embeds.md"), title: "Embeds", text: EMBEDS };
writeFileSync(notes.embeds.path, EMBEDS);
writeFileSync(join(root, "picture.jpg"), "not looked at");
writeFileSync(join(root, "linked.md"), "# Linked\n");
const doomed = join(root, "doomed.md");
writeFileSync(doomed, "# Doomed\n");

/** Opens `note` in the WYSIWYG view and waits until all of it is read in. */
async function openInWysiwyg(app, note) {
  await app.session.execute("location.hash = arguments[0]", `#/docs?${new URLSearchParams({ file: note.path, src: "local" })}`);
  await clickWhenEnabled(app, '[data-mode="wysiwyg"]');
  await waitFor(() => app.session.execute(
    "return document.querySelector('.wysiwyg-surface h1')?.textContent === arguments[0] && document.querySelector(arguments[1]).getAttribute('aria-busy') !== 'true'",
    note.title, VIEW), 60000, `${note.title} read in`);
}

/** Starts keeping, in the page, every scroll position the view takes from now on. */
const recordViewScrolls = (app) => app.session.execute(`
  window.__viewScrolls = [];
  if (window.__recordingViewScrolls) return;
  window.__recordingViewScrolls = true;
  document.addEventListener("scroll", (event) => {
    if (event.target instanceof Element && event.target.matches(arguments[0])) window.__viewScrolls.push(event.target.scrollTop);
  }, true);`, VIEW);

/** Where the view stands: its scroll position, whether the title shows whole, and the scroll positions it took since recording started. */
const viewPlace = (app) => app.session.execute(`
  const view = document.querySelector(arguments[0]);
  const box = view.getBoundingClientRect();
  const title = view.querySelector(".wysiwyg-surface h1").getBoundingClientRect();
  return { top: view.scrollTop, titleShown: title.top >= box.top && title.bottom <= box.bottom, scrolls: window.__viewScrolls };`, VIEW);

async function setTheme(app, label) {
  await click(app, "设置", { selector: "nav a" });
  await click(app, "界面");
  await click(app, label);
}

// The driver's pointer-up after a right press reaches the page as the primary button's, and the
// engine makes a click of it, which a user's right click never makes: on a tree row it would
// open the file. Such clicks are kept from the rows while `run` right-clicks them.
async function withoutRowClicks(app, run) {
  await app.session.execute(`
    window.__keepClickFromRow = (event) => {
      if (event.target instanceof Element && event.target.closest("[role=treeitem]")) event.stopPropagation();
    };
    addEventListener("click", window.__keepClickFromRow, true);`);
  try {
    return await run();
  } finally {
    await app.session.execute("removeEventListener('click', window.__keepClickFromRow, true)");
  }
}

/**
 * Watches the tree's menu and the view for a second of the page's time: whether the menu stayed
 * open all along, and the scroll positions the view took meanwhile. On a busy machine the page's
 * timer may fire late, which only makes the watch longer.
 */
const menuAfterASecond = (app) => app.session.executeAsync(`
  const [view, done] = [document.querySelector(arguments[0]), arguments[1]];
  const menu = document.querySelector("[data-testid=tree-context-menu]");
  let closed = menu === null;
  const observer = new MutationObserver(() => (closed ||= !menu.isConnected));
  observer.observe(document.body, { subtree: true, childList: true });
  setTimeout(() => {
    observer.disconnect();
    done({ open: !closed && menu !== null && menu.isConnected, top: view.scrollTop, scrolls: window.__viewScrolls });
  }, 1000);`, VIEW);

/** The find match the view marks: its text, whether it shows in the view, its background, and whether the find bar has the focus. */
const markedMatch = (app) => app.session.execute(`
  const view = document.querySelector(arguments[0]);
  const marks = [...view.querySelectorAll(".find-match-current")];
  if (marks.length === 0) return null;
  const box = view.getBoundingClientRect();
  const mark = marks[0].getBoundingClientRect();
  return {
    text: marks.map((element) => element.textContent).join(""),
    block: marks[0].closest("p")?.textContent ?? null,
    shown: mark.top >= box.top && mark.bottom <= box.bottom,
    background: getComputedStyle(marks[0]).backgroundColor,
    findFocused: document.activeElement === document.querySelector("[data-testid=find-bar] input"),
  };`, VIEW);

/**
 * Clicks the middle of the first text `text` of the WYSIWYG view as a pointer does; answers the
 * editor's offsets of that text.
 */
async function clickText(app, text) {
  const place = await app.session.execute(`
    const editor = document.querySelector(".wysiwyg-surface").editor;
    let from = -1;
    editor.state.doc.descendants((node, position) => {
      if (from < 0 && node.isText && node.text.includes(arguments[0])) from = position + node.text.indexOf(arguments[0]);
    });
    const to = from + arguments[0].length;
    const middle = editor.view.coordsAtPos(from + Math.floor(arguments[0].length / 2));
    // Pointer positions count from the window's viewport.
    const frame = window.frameElement?.getBoundingClientRect() ?? { left: 0, top: 0 };
    return { from, to, x: Math.round(frame.left + middle.left), y: Math.round(frame.top + (middle.top + middle.bottom) / 2) };`, text);
  await app.session.call("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
    { type: "pointerMove", origin: "viewport", x: place.x, y: place.y }, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }] }] });
  await app.session.call("DELETE", "/actions");
  return place;
}

/** The texts of the notices shown. */
const noticeTexts = (app) => app.session.execute("return [...document.querySelectorAll('[role=alert], [role=status]')].map((notice) => notice.textContent)");

const counterShows = (app, expected) => waitFor(async () =>
  (await app.session.execute("return document.querySelector('[data-testid=find-counter]').textContent")) === expected, 30000, `the find counter "${expected}"`);

export default {
  name: "WYSIWYG view",
  options: { config: { mode: "offline", offline: { root_path: root, ignore: [] } } },
  after: () => rmSync(root, { recursive: true, force: true }),
  tests: [
    ["a note opens at its top with its title in view, short, a page long and long, light and dark", async (app, { buildDir }) => {
      await app.waitForShownWindow(1280, 800);
      await app.inWindow("main");
      for (const theme of ["浅色", "深色"]) {
        await setTheme(app, theme);
        for (const name of ["short", "page", "long"]) {
          await recordViewScrolls(app);
          await openInWysiwyg(app, notes[name]);
          const place = await viewPlace(app);
          await saveScreenshot(app, buildDir, `wysiwyg-opens-${theme === "浅色" ? "light" : "dark"}-${name}`);
          assert.deepEqual(place, { top: 0, titleShown: true, scrolls: [] }, `${name} note, ${theme}`);
        }
      }
      await setTheme(app, "浅色");
    }],

    ["a click in the editor and a right click on a file of the tree move nothing; the tree's menu stays open and deletes the file", async (app, { buildDir }) => {
      await openInWysiwyg(app, notes.page);
      // The user scrolls half a screen down and clicks a paragraph shown there. The scroll's own
      // event comes a frame later: it is waited for before the view's scrolls are watched.
      await recordViewScrolls(app);
      await app.session.execute("document.querySelector(arguments[0]).scrollTop = 400", VIEW);
      await waitFor(() => app.session.execute("return window.__viewScrolls.includes(400)"), 10000, "the view scrolled");
      await recordViewScrolls(app);
      const paragraph = await app.session.execute(`
        const box = document.querySelector(arguments[0]).getBoundingClientRect();
        return [...document.querySelectorAll(".wysiwyg-surface > p")].findIndex((p) => p.getBoundingClientRect().top > box.top + box.height / 3) + 1;`, VIEW);
      await app.session.click(await app.session.find(`.wysiwyg-surface > p:nth-of-type(${paragraph})`));
      await waitFor(() => app.session.execute("return document.querySelector('.wysiwyg-surface').contains(document.activeElement)"), 10000, "the editor focused");
      assert.deepEqual(await viewPlace(app), { top: 400, titleShown: false, scrolls: [] }, "after the click");

      await waitForRow(app, "doomed.md");
      await withoutRowClicks(app, () => openContextMenu(app, rowSelector("doomed.md")));
      const watched = await menuAfterASecond(app);
      await saveScreenshot(app, buildDir, "wysiwyg-tree-menu-open");
      assert.deepEqual(watched, { open: true, top: 400, scrolls: [] });
      assert.equal(await app.session.execute("return document.querySelector('.wysiwyg-surface').contains(document.activeElement)"), false, "the editor has lost the focus");

      await chooseMenuItem(app, "删除");
      assert.match(await shownDialogText(app, "tree-delete-dialog"), /doomed\.md/);
      await app.session.execute("document.querySelector('[data-testid=tree-delete-dialog] [data-testid=dialog-confirm]').click()");
      await waitForDialogClosed(app, "tree-delete-dialog");
      assert.equal(existsSync(doomed), false);
      await waitFor(async () => !(await rowShown(app, "doomed.md")), 20000, "the deleted file's row to go");
      assert.deepEqual(await viewPlace(app), { top: 400, titleShown: false, scrolls: [] }, "after the deletion");
    }],

    ["a soft line break shows as a space, and a character typed at the end of its paragraph is saved with the breaks as they were", async (app, { buildDir }) => {
      await openInWysiwyg(app, notes.breaks);
      const shown = await app.session.execute("return document.querySelector('.wysiwyg-surface p').innerText");
      await saveScreenshot(app, buildDir, "wysiwyg-soft-breaks");
      assert.equal(shown, "See the page for details, bold after, code and https://example.com end.");
      await focusInside(app, ".wysiwyg-surface");
      await sendKeys(app, [CONTROL, END], "q");
      await sendKeys(app, [CONTROL, "s"]);
      await waitFor(() => readFileSync(notes.breaks.path, "utf8") !== BREAKS, 20000, "the note saved");
      assert.equal(readFileSync(notes.breaks.path, "utf8"), BREAKS.replace("end.\n", "end.q\n"));
    }],

    ["find marks the match it goes to while the focus stays in the find bar, and Enter goes on to the next one and shows it", async (app, { buildDir }) => {
      for (const theme of ["浅色", "深色"]) {
        await setTheme(app, theme);
        await openInWysiwyg(app, notes.find);
        await clickWhenEnabled(app, '[data-tool="find"]');
        const input = await waitFor(() => app.session.find('[data-testid="find-bar"] input').catch(() => null), 15000, "the find bar");
        await typeText(app, input, "needle");
        await counterShows(app, "/3");
        assert.equal(await markedMatch(app), null, "nothing is marked before Enter");
        for (const [counter, block] of [["1/3", "The first needle."], ["2/3", "The second needle."]]) {
          await sendKeys(app, ENTER);
          await counterShows(app, counter);
          const marked = await waitFor(async () => {
            const now = await markedMatch(app);
            return now?.block === block && now.shown ? now : null;
          }, 15000, `the match in "${block}" marked and shown`);
          assert.equal(marked.text, "needle");
          assert.equal(marked.findFocused, true);
          assert.notEqual(marked.background, "rgba(0, 0, 0, 0)");
        }
        await saveScreenshot(app, buildDir, `wysiwyg-find-marked-${theme === "浅色" ? "light" : "dark"}`);
        await clickWhenEnabled(app, '[data-testid="find-bar"] [aria-label="关闭"]');
        await waitFor(async () => (await markedMatch(app)) === null, 10000, "the mark gone with find");
      }
      await setTheme(app, "浅色");
    }],

    ["Enter pressed right after the query goes to its first match and keeps it", async (app) => {
      await openInWysiwyg(app, notes.find);
      await clickWhenEnabled(app, '[data-tool="find"]');
      const input = '[data-testid="find-bar"] input';
      await focusInside(app, input);
      // One sequence: Enter comes before the count the last keystroke asks for is due.
      await sendKeys(app, "needle", ENTER);
      for (const [counter, block] of [["1/3", "The first needle."], ["2/3", "The second needle."]]) {
        if (counter !== "1/3") await sendKeys(app, ENTER);
        await counterShows(app, counter);
        await waitFor(async () => (await markedMatch(app))?.block === block, 15000, `the match in "${block}" marked`);
      }
      await clickWhenEnabled(app, '[data-testid="find-bar"] [aria-label="关闭"]');
      await waitFor(async () => (await markedMatch(app)) === null, 10000, "the mark gone with find");
    }],

    ["a click on an embed of a picture or a note puts the caret there and opens nothing; a click on a wiki link opens it", async (app, { buildDir }) => {
      await openInWysiwyg(app, notes.embeds);
      for (const embed of ["picture.jpg", "linked"]) {
        const { from, to } = await clickText(app, embed);
        await waitFor(() => app.session.execute(`
          const { selection } = document.querySelector(".wysiwyg-surface").editor.state;
          return selection.empty && selection.from > arguments[0] && selection.from < arguments[1];`, from, to), 10000, `the caret in ${embed}`);
      }
      await saveScreenshot(app, buildDir, "wysiwyg-embed-clicked");
      // A click on the link beside them opens it, through the same way an embed's click went: its
      // notice comes after any the embeds' clicks gave.
      await clickText(app, "nowhere");
      const missing = `链接指向的文档不存在：${join(root, "nowhere.md")}`;
      await waitFor(async () => (await noticeTexts(app)).includes(missing), 15000, `the notice "${missing}"`);
      assert.deepEqual((await noticeTexts(app)).filter((text) => /picture\.jpg|linked/.test(text)), []);
      assert.equal(await app.session.execute("return document.querySelector('[data-testid=\"doc-name\"]').textContent"), "embeds.md");
      assert.equal(await app.session.execute("return document.querySelector('.wysiwyg-surface h1').textContent"), "Embeds");
    }],
  ],
};
