// Every Markdown file of the front end's packages, and notes of the shapes READMEs hold that are
// hardest to keep (see e2e/lib/markdown_shapes.mjs), through the WYSIWYG editor of the real
// window: for each file and each edit (a character at the end of the first paragraph, in the
// first table cell and the last cell of a first body row, the first list item and heading, at the
// end of the last paragraph, a word deleted, text pasted), a fresh copy is opened, edited and
// saved, and the saved file compared with the original; every file is also taken through the four
// views without typing, which must leave it unsaved-free. With "tables" as third argument, every
// table instead: of the padded table notes and of each Markdown file under the packages and
// /usr/share/doc (compressed ones too) that holds a pipe table, a character typed in the header
// row and in the first body row of each table. Prints each failure and a summary line per edit;
// exits 1 when anything failed.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { gunzipSync } from "node:zlib";
import { App } from "../../e2e/lib/app.mjs";
import { copyInto, corpusName, EDIT_KINDS, editAndSave, markdownCorpus, markdownFiles, openInView, switchView, tablesInNote } from "../../e2e/lib/markdown_corpus.mjs";
import { PADDED_TABLES, writeShapeNotes } from "../../e2e/lib/markdown_shapes.mjs";

const buildDir = resolve(process.argv[2] || "build");
const count = Number(process.argv[3] || 0);
const tablesOnly = process.argv[4] === "tables";
const nodeModules = fileURLToPath(new URL("../../ui/node_modules", import.meta.url));
const root = mkdtempSync("/tmp/brenlo-bench-wysiwyg-source-");
const name = (file) => corpusName(file, nodeModules);

// A pipe table's delimiter row: dashes, colons and bars, at least one bar and one dash.
const DELIMITER_ROW = /^ {0,3}(?=[^\n]*\|)(?=[^\n]*-)[|: -]+$/m;

/** The Markdown files under the packages and /usr/share/doc that hold a pipe table, one of each text. */
function pipeTableNotes() {
  const unpacked = join(root, "unpacked");
  mkdirSync(unpacked, { recursive: true });
  const seen = new Set();
  const files = [...markdownFiles(nodeModules, []), ...markdownFiles("/usr/share/doc", [], /\.(md|markdown)(\.gz)?$/i)];
  return files.flatMap((path, index) => {
    const text = path.endsWith(".gz") ? gunzipSync(readFileSync(path)).toString("utf8") : readFileSync(path, "utf8");
    if (!DELIMITER_ROW.test(text) || seen.has(text)) return [];
    seen.add(text);
    if (!path.endsWith(".gz")) return [path];
    const copy = join(unpacked, `${index}-${path.replace(/^\/usr\/share\/doc\//, "").replace(/\.gz$/, "").replace(/[^\w.-]+/g, "_")}`);
    writeFileSync(copy, text);
    return [copy];
  });
}

/** Takes each note through the four views without typing; answers how many came out unsaved. */
async function checkViews(app, corpus) {
  let failures = 0;
  for (const [index, file] of corpus.entries()) {
    const path = copyInto(root, file, index, nodeModules, ".views");
    await openInView(app, path, "wysiwyg");
    for (const view of ["source", "split", "read", "wysiwyg"]) {
      const now = await switchView(app, view);
      if (!now.saveDisabled || now.unsaved) {
        failures++;
        console.log(`views: ${name(file)}: unsaved in ${view}`);
        break;
      }
    }
  }
  console.log(`views: ${corpus.length - failures} of ${corpus.length} notes unchanged through the four views`);
  return failures;
}

/** Makes the edit `kind` on a fresh copy of `file` (in its table numbered `table` when given); answers "skip", null or what went wrong. */
async function editCopy(app, file, label, kind, table) {
  const path = copyInto(root, file, label, nodeModules, `.${kind}`);
  await openInView(app, path, "wysiwyg");
  return editAndSave(app, path, kind, readFileSync(file, "utf8"), table).catch((error) => `failed: ${error.message}`);
}

/** Tallies edits of one kind: answers a recorder and a way to print the summary; failures are printed as they come. */
function tally(kind, unit) {
  let done = 0;
  let wrong = 0;
  return {
    record(file, outcome) {
      if (outcome === "skip") return;
      done++;
      if (outcome) {
        wrong++;
        console.log(`${kind}: ${name(file)}: ${outcome}`);
      }
    },
    summary() {
      console.log(`${kind}: ${done - wrong} of ${done} ${unit} with a place for it saved exactly the edit`);
      return wrong;
    },
  };
}

async function checkEdits(app, corpus) {
  let failures = 0;
  for (const kind of EDIT_KINDS) {
    const kindTally = tally(kind, "notes");
    for (const [index, file] of corpus.entries()) kindTally.record(file, await editCopy(app, file, index, kind));
    failures += kindTally.summary();
  }
  return failures;
}

async function checkTables(app, corpus) {
  const tallies = { tableCell: tally("tableCell", "tables"), bodyCell: tally("bodyCell", "tables") };
  let tables = 0;
  for (const [index, file] of corpus.entries()) {
    await openInView(app, copyInto(root, file, index, nodeModules, ".count"), "wysiwyg");
    const count = await tablesInNote(app);
    tables += count;
    for (let table = 0; table < count; table++) {
      for (const [kind, kindTally] of Object.entries(tallies)) kindTally.record(file, await editCopy(app, file, `${index}-${table}`, kind, table));
    }
  }
  console.log(`tables: ${tables} in ${corpus.length} notes`);
  return Object.values(tallies).reduce((sum, kindTally) => sum + kindTally.summary(), 0);
}

const corpus = tablesOnly
  ? [...writeShapeNotes(join(root, "shapes"), PADDED_TABLES), ...pipeTableNotes()]
  : [...writeShapeNotes(join(root, "shapes")), ...markdownCorpus(nodeModules, count)];
const app = await App.start(join(buildDir, "brenlo-desktop"), { config: { mode: "offline", offline: { root_path: root, ignore: [] } } });
let failed = 0;
try {
  await app.waitForShownWindow(1280, 800);
  await app.inWindow("main");
  failed += tablesOnly ? await checkTables(app, corpus) : (await checkViews(app, corpus)) + (await checkEdits(app, corpus));
} finally {
  await app.stop();
  rmSync(root, { recursive: true, force: true });
}
process.exit(failed > 0 ? 1 : 0);
