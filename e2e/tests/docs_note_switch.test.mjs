// Switching notes on the documents page in the real window, on notes of a local repository: a
// note with unsaved changes asks before another opens (stay, don't save, save), and after "stay"
// the location is back on the open note and the next visit to a note asks again, the same note
// included, however late the page renders.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "../lib/app.mjs";
import {
  CONTROL, docsRoute, docsState, editorSelector, go, openNote, resetDocsPage, waitForDocsState,
} from "../lib/docs_page.mjs";
import { clickWhenEnabled, focusInside, sendKeys, slowPage } from "../lib/page.mjs";

const END = "\uE010";

const root = mkdtempSync("/tmp/brenlo-e2e-docs-switch-");
const notes = {
  start: join(root, "start.md"),
  draft: join(root, "draft.md"),
  other: join(root, "other.md"),
  third: join(root, "third.md"),
};
writeFileSync(notes.start, "# Start\n");
writeFileSync(notes.draft, "word");
writeFileSync(notes.other, "# Other\n");
writeFileSync(notes.third, "# Third\n");

const read = (path) => readFileSync(path, "utf8");

// Opens `path` in the source view and types "!" at its end: the note then has unsaved changes.
async function dirtyNote(app, path) {
  await openNote(app, path, "source");
  await focusInside(app, editorSelector("source"));
  await sendKeys(app, [CONTROL, END], "!");
  await waitForDocsState(app, { unsaved: true }, `${path} changed`);
  return (await docsState(app)).hash;
}

/**
 * In one task of the page: answers the open question "stay", waits (in that task) until the page
 * has put the location back on `putBack`, and sets the location to `route` again. The page gets no
 * chance to render in between, as on a machine too slow to render the location put back before
 * the user asks for the note again. Answers whether the location was put back within the task.
 */
const cancelAndVisitAgain = (app, putBack, route) => app.session.executeAsync(`
  const [putBack, route, done] = arguments;
  document.querySelector('[data-answer="cancel"]').click();
  (async () => {
    for (let turn = 0; turn < 100000 && location.hash !== putBack; turn++) await Promise.resolve();
    const putBackInTask = location.hash === putBack;
    location.hash = route;
    return putBackInTask;
  })().then(done);`, putBack, route);

export default {
  name: "documents page note switch",
  options: { config: { mode: "offline", offline: { root_path: root, ignore: [] } } },
  beforeEach: (app) => resetDocsPage(app, notes.start),
  tests: [
    ["a dirty note asks before another opens: cancel stays, don't save discards, save writes then opens", async (app) => {
      const draftRoute = await dirtyNote(app, notes.draft);

      await go(app, docsRoute(notes.other));
      await waitForDocsState(app, { dialog: true }, "the unsaved-changes dialog");
      await clickWhenEnabled(app, '[data-answer="cancel"]');
      await waitForDocsState(app, { dialog: false, name: "draft.md", hash: draftRoute, unsaved: true }, "the location back on the open note");

      await go(app, docsRoute(notes.other));
      await waitForDocsState(app, { dialog: true }, "the dialog again");
      await clickWhenEnabled(app, '[data-answer="discard"]');
      await waitForDocsState(app, { name: "other.md", unsaved: false }, "the other note");
      assert.equal(read(notes.draft), "word");

      await dirtyNote(app, notes.other);
      await go(app, docsRoute(notes.third));
      await waitForDocsState(app, { dialog: true }, "the dialog for the third note");
      await clickWhenEnabled(app, '[data-answer="save"]');
      await waitForDocsState(app, { name: "third.md", unsaved: false }, "the third note");
      await waitFor(() => read(notes.other) === "# Other\n!", 20000, "the other note saved");
    }],

    ["on a slowed page, the same note asked for again right after a cancel asks again, twice in a row", async (app) => {
      const draftRoute = await dirtyNote(app, notes.draft);
      const otherRoute = docsRoute(notes.other);
      const stopSlowing = await slowPage(app);
      try {
        await go(app, otherRoute);
        await waitForDocsState(app, { dialog: true }, "the unsaved-changes dialog");
        for (const visit of ["second", "third"]) {
          assert.equal(await cancelAndVisitAgain(app, draftRoute, otherRoute), true, `the location put back before the ${visit} visit`);
          await waitForDocsState(app, { dialog: true, name: "draft.md", unsaved: true }, `the dialog on the ${visit} visit`);
        }
        await clickWhenEnabled(app, '[data-answer="cancel"]');
        await waitForDocsState(app, { dialog: false, name: "draft.md", hash: draftRoute, unsaved: true }, "the location back on the open note");
      } finally {
        await stopSlowing();
      }
      assert.equal(read(notes.draft), "word");
    }],
  ],
};
