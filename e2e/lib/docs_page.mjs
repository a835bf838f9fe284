// The documents page of the main window as its tests drive it: the note a location names, what the
// page shows of the open note (its name, the unsaved badge, the view, the unsaved-changes dialog),
// the editors of its views, and the known state each test starts from.
import { READING, waitFor } from "./app.mjs";
import { clickWhenEnabled, sendKeys } from "./page.mjs";

export const CONTROL = "\uE009";
export const ESCAPE = "\uE00C";

export function docsRoute(path) {
  return `#/docs?${new URLSearchParams({ file: path, src: "local" })}`;
}

/** Sets the main window's location, as the address bar would. */
export async function go(app, route) {
  await app.session.execute("location.hash = arguments[0]", route);
}

export const docsState = (app) => app.session.execute(`
  const tool = (name) => document.querySelector('[data-tool="' + name + '"]');
  return {
    name: document.querySelector('[data-testid="doc-name"]')?.textContent ?? null,
    saveDisabled: tool("save")?.disabled ?? null,
    findDisabled: tool("find")?.disabled ?? null,
    unsaved: Boolean(document.querySelector('[data-testid="unsaved-badge"]')),
    formatRow: Boolean(document.querySelector('[data-action="bold"]')),
    dialog: Boolean(document.querySelector('[data-testid="unsaved-dialog"]')),
    diskChangeDialog: Boolean(document.querySelector('[data-testid="disk-change-dialog"]')),
    findBar: Boolean(document.querySelector('[data-testid="find-bar"]')),
    otherDialog: Boolean(document.querySelector('[role="dialog"]:not([data-testid="unsaved-dialog"])')),
    hash: location.hash,
    view: document.querySelector("[data-view]")?.dataset.view ?? null,
  };`);

export const waitForDocsState = (app, wanted, what) =>
  waitFor(async () => {
    const now = await docsState(app);
    return Object.entries(wanted).every(([key, value]) => now[key] === value) ? now : null;
  }, 20000, what, READING);

// The editor of a view, mounted and ready for keys.
export function editorSelector(view) {
  return view === "wysiwyg" ? ".wysiwyg-surface" : ".cm-content";
}

export async function setView(app, view) {
  await clickWhenEnabled(app, `[data-mode="${view}"]`);
  await waitForDocsState(app, { view }, `the ${view} view`);
  if (view !== "read") await waitFor(() => app.session.execute("return Boolean(document.querySelector(arguments[0]))", editorSelector(view)), 20000, `the ${view} editor`, READING);
}

const SAMPLE_ROUTE = "#/docs?sample=1";

/**
 * Puts the documents page in `view` before a note is opened in it, so that the note is drawn only
 * in that view: a long note opened in the view the page was left in, then switched, is drawn in
 * both, seconds of work for a view no test reads. The view is switched on the note open now, or
 * on the page's short sample note when none is (the view buttons show only with a note).
 */
export async function chooseViewFirst(app, view) {
  const shown = () => app.session.execute("return document.querySelector('[data-mode][aria-checked=\"true\"]')?.dataset.mode ?? null");
  if ((await shown()) === view) return;
  if ((await shown()) === null) await go(app, SAMPLE_ROUTE);
  await clickWhenEnabled(app, `[data-mode="${view}"]`);
  await waitFor(async () => (await shown()) === view, 20000, `the ${view} view chosen`, READING);
}

export async function openNote(app, path, view = "wysiwyg") {
  await go(app, docsRoute(path));
  await waitForDocsState(app, { name: path.split("/").pop() }, `the note ${path}`);
  await setView(app, view);
}

/**
 * Undo until the note is back at what was loaded. Keys that reach the editor further apart than its
 * undo grouping delay (half a second), as on a busy machine, are undone one group at a time; an undo
 * with nothing left to undo changes nothing.
 */
export const undoToBaseline = (app) =>
  waitFor(async () => {
    const now = await docsState(app);
    if (!now.unsaved && now.saveDisabled) return now;
    await sendKeys(app, [CONTROL, "z"]);
    return null;
  }, 20000, "save disabled after undo", 300);

/**
 * Brings the main window back to the known state a test of the documents page starts from, whatever
 * the test before it left: no dialog of the page open (a question about the note answered "cancel",
 * which leaves the note and the file as they are), the find bar closed, and the note
 * `startNote` (one no test edits) open, unchanged, in the `view` view; unsaved changes of the note
 * left open are discarded through the page's own question. Each step waits for the page to show it.
 */
export async function resetDocsPage(app, startNote, view = "wysiwyg") {
  await app.inWindow("main");
  const name = startNote.split("/").pop();
  await waitFor(async () => {
    const now = await docsState(app);
    // A question left open from before answers "stay", so that the location set next asks anew.
    if (now.dialog || now.diskChangeDialog) await clickWhenEnabled(app, '[data-answer="cancel"]');
    else if (now.otherDialog) await sendKeys(app, ESCAPE);
    return !now.dialog && !now.diskChangeDialog && !now.otherDialog;
  }, 20000, "no dialog open");
  await go(app, docsRoute(startNote));
  await waitFor(async () => {
    const now = await docsState(app);
    if (now.dialog) await app.session.execute("document.querySelector('[data-answer=\"discard\"]')?.click()");
    return now.name === name && !now.unsaved && !now.dialog ? now : null;
  }, 20000, `the note ${name} open and unchanged`);
  await setView(app, view);
  if ((await docsState(app)).findBar) await clickWhenEnabled(app, '[data-testid="find-bar"] [aria-label="关闭"]');
  await waitForDocsState(app, { findBar: false, view }, "the find bar closed");
}
