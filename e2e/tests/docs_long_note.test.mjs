// A 1 MB note (20,000 lines, the benchmark's) in the read, split and WYSIWYG views and in a viewer
// window, which put it into the page a part at a time: yet every part of the note is within reach.
// In the read view an outline entry near the end scrolls the rendered note to its heading, the last
// line can be scrolled to, and select-all and copy take the whole note; in the split view find
// counts every match of the note, select-all on the rendered side copies it whole, and the rendered
// side follows the source to its end; a viewer window outlines the note to its last heading and
// copies it whole. In the WYSIWYG view find goes to the last line, an outline entry near the end
// scrolls to its heading, the last line can be scrolled to and typed in (the save changes only
// that); there the note opens at its top, and the view is busy until all of it is read in. Printing
// a note read in a part at a time is docs_printed_note's.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { lastLineOf, makeNote } from "../../bench/docs/make_note.mjs";
import { waitFor } from "../lib/app.mjs";
import { chooseViewFirst } from "../lib/docs_page.mjs";
import { describeDifference } from "../lib/markdown_corpus.mjs";
import { click, clickWhenEnabled, focusInside, saveScreenshot, sendKeys, typeText } from "../lib/page.mjs";

const root = mkdtempSync("/tmp/brenlo-e2e-long-note-");
const TITLE = "Long note";
const LAST_LINE = lastLineOf(TITLE);
const notePath = join(root, "long.md");
const text = makeNote(TITLE, 1024 * 1024);
writeFileSync(notePath, text);
// A heading near the end, with more than a screen of the note after it, as the outline and the
// rendered note show it.
const LATE_HEADING = [...text.matchAll(/^## (.+)$/gm)].at(-10)[1];
const QUERY = "draft";
const MATCHES = text.toLowerCase().split(QUERY).length - 1;

async function openLongNote(app, view) {
  await chooseViewFirst(app, view);
  await app.session.execute("location.hash = arguments[0]", `#/docs?${new URLSearchParams({ file: notePath, src: "local" })}`);
  await waitFor(() => app.session.execute(
    "return document.querySelector(`[data-view='${arguments[0]}'] .markdown-preview h1`)?.textContent === arguments[1]", view, TITLE),
  120000, `the long note in the ${view} view`);
}

/** Whether the view scrolled by `scroller` (the rendered side's by default) shows the element of `selector` holding exactly `wanted` in its box. */
const shownInView = (app, selector, wanted, scroller = ".markdown-preview") => app.session.execute(`
  const [selector, wanted, scrollerSelector] = arguments;
  const scroller = document.querySelector(scrollerSelector);
  const element = [...scroller.querySelectorAll(selector)].find((candidate) => candidate.textContent === wanted);
  if (!element) return false;
  const box = scroller.getBoundingClientRect();
  const top = element.getBoundingClientRect().top;
  return top >= box.top && top < box.bottom;`, selector, wanted, scroller);

const WYSIWYG_SCROLLER = '[data-view="wysiwyg"]';
const END = "\uE010";
const ENTER = "\uE007";
const CONTROL = "\uE009";

async function openInWysiwyg(app) {
  await chooseViewFirst(app, "wysiwyg");
  await app.session.execute("location.hash = arguments[0]", `#/docs?${new URLSearchParams({ file: notePath, src: "local" })}`);
  await waitFor(() => app.session.execute("return document.querySelector('.wysiwyg-surface h1')?.textContent === arguments[0]", TITLE), 120000, "the long note in the WYSIWYG view");
}

/** Scrolls the outline `outline` (a selector) to its end and clicks the entry of LATE_HEADING. */
async function clickLateOutlineEntry(app, outline = "[data-testid=outline]") {
  // The outline draws the entries scrolled to.
  await waitFor(() => app.session.execute(`
    const list = document.querySelector(arguments[0] + " > div");
    if (list) list.scrollTop = list.scrollHeight;
    return [...(list?.querySelectorAll("button") ?? [])].some((entry) => entry.textContent === arguments[1]);`, outline, LATE_HEADING),
  120000, "the last entry of the outline");
  await click(app, LATE_HEADING, { within: outline });
}

/** Waits until the h2 reading LATE_HEADING is at the top of the view scrolled by `scroller`, and stays there for ten frames. */
const lateHeadingStaysAtTop = (app, scroller) => waitFor(() => app.session.executeAsync(`
  const [wanted, scrollerSelector, done] = arguments;
  const scroller = document.querySelector(scrollerSelector);
  const atTop = () => {
    const heading = [...scroller.querySelectorAll("h2")].find((candidate) => candidate.textContent === wanted);
    return heading !== undefined && Math.abs(heading.getBoundingClientRect().top - scroller.getBoundingClientRect().top) < 40;
  };
  let frames = 0;
  const check = () => (!atTop() ? done(false) : ++frames === 10 ? done(true) : requestAnimationFrame(check));
  requestAnimationFrame(check);`, LATE_HEADING, scroller),
120000, `the heading "${LATE_HEADING}" at the top of the view`);

/** Clicks the late heading's entry in the outline `outline` (a selector): the rendered note shows the heading at its top. */
async function followOutlineToLateHeading(app, outline) {
  await clickLateOutlineEntry(app, outline);
  // At the top, and still there while the parts around it come into the page.
  await lateHeadingStaysAtTop(app, ".markdown-preview");
}

// Keeps what the next copy puts on the clipboard, as the page's copy handlers leave it.
const RECORD_COPY = `
  window.__copied = null;
  addEventListener("copy", (event) => {
    window.__copied = { text: event.clipboardData.getData("text/plain"), html: event.clipboardData.getData("text/html") };
  }, { once: true });`;

/** Selects all with the keyboard and copies, the focus in the rendered note: what was copied. The selection is then cleared. */
async function selectAllAndCopy(app) {
  await app.session.execute(RECORD_COPY);
  await app.session.click(await app.session.find(".markdown-preview h1"));
  await sendKeys(app, [CONTROL, "a"]);
  await sendKeys(app, [CONTROL, "c"]);
  const copied = await waitFor(() => app.session.execute("return window.__copied"), 60000, "the copy");
  await app.session.execute("document.getSelection().removeAllRanges()");
  return copied;
}

/** How many of the rendered note's parts are in the page, of how many. */
const filledParts = (app) => app.session.execute(`
  const parts = [...document.querySelectorAll(".markdown-preview .note-slice")];
  return { filled: parts.filter((part) => part.childElementCount > 0).length, all: parts.length };`);

export default {
  name: "a 1 MB note",
  options: {
    config: { mode: "offline", offline: { root_path: root, ignore: [] } },
  },
  after: () => rmSync(root, { recursive: true, force: true }),
  tests: [
    ["in the read view, an outline entry near the end scrolls to its heading, and the last line can be scrolled to", async (app, { buildDir }) => {
      await app.waitForShownWindow(1280, 800);
      await app.inWindow("main");
      await openLongNote(app, "read");
      await followOutlineToLateHeading(app, "[data-testid=outline]");
      await saveScreenshot(app, buildDir, "docs-long-note-last-heading");

      await app.session.execute("const scroller = document.querySelector('.markdown-preview'); scroller.scrollTop = scroller.scrollHeight;");
      await waitFor(() => shownInView(app, "p", LAST_LINE), 120000, "the last line in view");
    }],

    ["in the read view, select-all and copy take the whole note, which the page still holds only in part", async (app) => {
      await openLongNote(app, "read");
      const copied = await selectAllAndCopy(app);
      assert.ok(copied.text.startsWith(`${TITLE}\n\n`), copied.text.slice(0, 200));
      assert.ok(copied.text.includes(`\n${LATE_HEADING}\n`));
      assert.ok(copied.text.endsWith(LAST_LINE), copied.text.slice(-200));
      assert.ok(copied.html.trimEnd().endsWith(`<p>${LAST_LINE}</p>`), copied.html.slice(-200));
      const parts = await filledParts(app);
      assert.ok(parts.filled < parts.all / 2, JSON.stringify(parts));
    }],


    ["a viewer window shows the note with its outline to the last heading, and select-all and copy take the whole note", async (app, { buildDir }) => {
      await app.inWindow("main");
      const created = await app.invoke("webview|create_webview_window", {
        label: "mdview-long", url: `/mdview.html?${new URLSearchParams({ path: notePath, src: "local" })}`,
        title: "查看", width: 1100, height: 760, decorations: false, shadow: true,
      });
      assert.deepEqual(created, { ok: true, value: null });
      await app.inWindow("mdview-long");
      await waitFor(() => app.session.execute("return document.querySelector('.markdown-preview h1')?.textContent === arguments[0]", TITLE),
        120000, "the long note in the viewer window");
      await followOutlineToLateHeading(app, "[data-testid=viewer-outline]");
      await saveScreenshot(app, buildDir, "viewer-long-note-last-heading");
      const copied = await selectAllAndCopy(app);
      assert.ok(copied.text.startsWith(`${TITLE}\n\n`), copied.text.slice(0, 200));
      assert.ok(copied.text.endsWith(LAST_LINE), copied.text.slice(-200));
      await app.inWindow("main");
      await app.invoke("window|close", { label: "mdview-long" });
      await waitFor(async () => !(await app.invoke("window|get_all_windows")).value.includes("mdview-long"), 15000, "the viewer window to close");
    }],

    ["in the split view, find counts every match of the note, select-all on the rendered side copies it whole, and the rendered side follows the source to its end", async (app, { buildDir }) => {
      await openLongNote(app, "split");
      await clickWhenEnabled(app, '[data-tool="find"]');
      const input = await waitFor(() => app.session.find('[data-testid="find-bar"] input').catch(() => null), 15000, "the find bar");
      await typeText(app, input, QUERY);
      await waitFor(async () => (await app.session.execute("return document.querySelector('[data-testid=find-counter]').textContent")) === `/${MATCHES}`,
        120000, `the find counter "/${MATCHES}"`);
      await clickWhenEnabled(app, '[data-testid="find-bar"] [aria-label="关闭"]');

      const copied = await selectAllAndCopy(app);
      assert.ok(copied.text.startsWith(`${TITLE}\n\n`) && copied.text.endsWith(LAST_LINE), `${copied.text.slice(0, 100)} … ${copied.text.slice(-100)}`);

      await app.session.execute("const scroller = document.querySelector('.cm-scroller'); scroller.scrollTop = scroller.scrollHeight;");
      await waitFor(() => shownInView(app, "p", LAST_LINE), 120000, "the last line in view on the rendered side");
      await saveScreenshot(app, buildDir, "docs-long-note-split-end");
    }],

    ["in the WYSIWYG view, the note opens at its top with its title in view, and the view is busy until all of it is read in", async (app, { buildDir }) => {
      // Every change of the page is checked: the view said not busy while its editor did not hold the last line yet.
      await app.session.execute(`
        const [scroller, lastLine] = arguments;
        window.__busyGaps = [];
        const wholeNoteIn = () => document.querySelector(".wysiwyg-surface")?.editor?.state.doc.lastChild?.textContent.includes(lastLine) === true;
        const check = () => {
          const view = document.querySelector(scroller);
          if (view && view.getAttribute("aria-busy") !== "true" && !wholeNoteIn()) window.__busyGaps.push(Math.round(performance.now()));
        };
        window.__busyWatch = new MutationObserver(check);
        window.__busyWatch.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["aria-busy"] });`, WYSIWYG_SCROLLER, LAST_LINE);
      await openInWysiwyg(app);
      await saveScreenshot(app, buildDir, "docs-long-note-wysiwyg-opened");
      await waitFor(() => app.session.execute("return document.querySelector(arguments[0])?.getAttribute('aria-busy') !== 'true'", WYSIWYG_SCROLLER), 120000, "the whole note read in");
      const { gaps, top, titleShown } = await app.session.execute(`
        window.__busyWatch.disconnect();
        const view = document.querySelector(arguments[0]);
        const box = view.getBoundingClientRect();
        const title = view.querySelector(".wysiwyg-surface h1").getBoundingClientRect();
        return { gaps: window.__busyGaps, top: view.scrollTop, titleShown: title.top >= box.top && title.bottom <= box.bottom };`, WYSIWYG_SCROLLER);
      assert.deepEqual(gaps, [], "the view was not busy while part of the note was still to come");
      assert.deepEqual({ top, titleShown }, { top: 0, titleShown: true });
    }],

    ["in the WYSIWYG view, find goes to the last line, an outline entry near the end scrolls to its heading, and the last line can be typed in", async (app, { buildDir }) => {
      await openInWysiwyg(app);
      await clickWhenEnabled(app, '[data-tool="find"]');
      const input = await waitFor(() => app.session.find('[data-testid="find-bar"] input').catch(() => null), 15000, "the find bar");
      await typeText(app, input, "ends here");
      await waitFor(async () => (await app.session.execute("return document.querySelector('[data-testid=find-counter]').textContent")) === "/1",
        120000, 'the find counter "/1"');
      await sendKeys(app, ENTER);
      await waitFor(() => shownInView(app, "p", LAST_LINE, WYSIWYG_SCROLLER), 30000, "the match in view");
      await clickWhenEnabled(app, '[data-testid="find-bar"] [aria-label="关闭"]');

      await clickLateOutlineEntry(app);
      await lateHeadingStaysAtTop(app, WYSIWYG_SCROLLER);
      await saveScreenshot(app, buildDir, "docs-long-note-wysiwyg-last-heading");

      await app.session.execute("const scroller = document.querySelector(arguments[0]); scroller.scrollTop = scroller.scrollHeight;", WYSIWYG_SCROLLER);
      await waitFor(() => shownInView(app, "p", LAST_LINE, WYSIWYG_SCROLLER), 30000, "the last line in view");
      await focusInside(app, ".wysiwyg-surface");
      await sendKeys(app, [CONTROL, END], "Z");
      await clickWhenEnabled(app, '[data-tool="save"]');
      const expected = text.replace(`${LAST_LINE}\n`, `${LAST_LINE}Z\n`);
      const saved = await waitFor(() => (readFileSync(notePath, "utf8") !== text ? readFileSync(notePath, "utf8") : null), 30000, "the note saved");
      writeFileSync(notePath, text);
      assert.ok(saved === expected, describeDifference(expected, saved));
    }],
  ],
};
