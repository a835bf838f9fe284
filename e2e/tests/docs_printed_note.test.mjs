// Printing a note that the read and WYSIWYG views put into the page a part at a time: the printed
// PDF runs from the note's title, past a heading near its end, to its last line. The note spans
// dozens of printed pages and many of the views' parts, which is what the printing must cover; a
// longer note would prove nothing more and take minutes to print.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { lastLineOf, makeNote } from "../../bench/docs/make_note.mjs";
import { waitFor } from "../lib/app.mjs";
import { chooseViewFirst } from "../lib/docs_page.mjs";
import { clickWhenEnabled } from "../lib/page.mjs";

const root = mkdtempSync("/tmp/brenlo-e2e-printed-note-");
const TITLE = "Printed note";
const LAST_LINE = lastLineOf(TITLE);
const notePath = join(root, "printed-note.md");
const text = makeNote(TITLE, 160 * 1024);
writeFileSync(notePath, text);
const LATE_HEADING = [...text.matchAll(/^## (.+)$/gm)].at(-10)[1];
// Under automation the program prints to this file instead of showing the print dialog.
const printedPdf = join(root, "printed.pdf");

// A complete printed PDF ends in its end-of-file mark.
const printed = () => existsSync(printedPdf) && readFileSync(printedPdf).subarray(-1024).includes("%%EOF");

/** Opens the note in `view` and waits until the view is no longer busy reading it in. */
async function openWhole(app, view, scroller) {
  await chooseViewFirst(app, view);
  await app.session.execute("location.hash = arguments[0]", `#/docs?${new URLSearchParams({ file: notePath, src: "local" })}`);
  await waitFor(() => app.session.execute(
    "const view = document.querySelector(arguments[0]); return !!view && !!view.querySelector('h1') && view.getAttribute('aria-busy') !== 'true'", scroller),
  120000, `the whole note in the ${view} view`);
}

/** Prints the note shown and checks that the printed text runs from its title, past LATE_HEADING, to its last line. */
async function printAndCheck(app) {
  rmSync(printedPdf, { force: true });
  await clickWhenEnabled(app, '[data-tool="exportPdf"]');
  await waitFor(printed, 300000, "the printed note", 1000);
  const printedText = execFileSync("pdftotext", [printedPdf, "-"], { encoding: "utf8", maxBuffer: 64 * 1024 * 1024 });
  assert.match(printedText, new RegExp(TITLE));
  assert.match(printedText, new RegExp(LATE_HEADING));
  assert.match(printedText, new RegExp(LAST_LINE));
}

export default {
  name: "a printed long note",
  options: {
    config: { mode: "offline", offline: { root_path: root, ignore: [] } },
    env: { BRENLO_AUTOMATION_PRINT_PDF: printedPdf },
  },
  after: () => rmSync(root, { recursive: true, force: true }),
  tests: [
    ["in the read view, the printed note runs from its title to its last line", async (app) => {
      await openWhole(app, "read", ".markdown-preview");
      await printAndCheck(app);
    }],

    ["in the WYSIWYG view, the printed note runs from its title to its last line", async (app) => {
      await openWhole(app, "wysiwyg", '[data-view="wysiwyg"]');
      await printAndCheck(app);
    }],
  ],
};
