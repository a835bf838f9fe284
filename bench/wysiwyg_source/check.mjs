// Every Markdown file of the front end's packages, and notes of the shapes READMEs hold that are
// hardest to keep (see e2e/lib/markdown_shapes.mjs), through the WYSIWYG editor of the real
// window: for each file and each edit (a character at the end of the first paragraph, in the
// first table cell, list item and heading, at the end of the last paragraph, a word deleted, text
// pasted), a fresh copy is opened, edited and saved, and the saved file compared with the
// original; every file is also taken through the four views without typing, which must leave it
// unsaved-free. Prints each failure and a summary line per edit; exits 1 when anything failed.
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { App } from "../../e2e/lib/app.mjs";
import { copyInto, corpusName, EDIT_KINDS, editAndSave, markdownCorpus, openInView, switchView } from "../../e2e/lib/markdown_corpus.mjs";
import { writeShapeNotes } from "../../e2e/lib/markdown_shapes.mjs";

const buildDir = resolve(process.argv[2] || "build");
const count = Number(process.argv[3] || 0);
const nodeModules = fileURLToPath(new URL("../../ui/node_modules", import.meta.url));
const root = mkdtempSync("/tmp/brenlo-bench-wysiwyg-source-");
const corpus = [...writeShapeNotes(join(root, "shapes")), ...markdownCorpus(nodeModules, count)];
const name = (file) => corpusName(file, nodeModules);

const app = await App.start(join(buildDir, "brenlo-desktop"), { config: { mode: "offline", offline: { root_path: root, ignore: [] } } });
let failed = 0;
try {
  await app.waitForShownWindow(1280, 800);
  await app.inWindow("main");
  let viewFailures = 0;
  for (const [index, file] of corpus.entries()) {
    const path = copyInto(root, file, index, nodeModules, ".views");
    await openInView(app, path, "wysiwyg");
    for (const view of ["source", "split", "read", "wysiwyg"]) {
      const now = await switchView(app, view);
      if (!now.saveDisabled || now.unsaved) {
        viewFailures++;
        console.log(`views: ${name(file)}: unsaved in ${view}`);
        break;
      }
    }
  }
  console.log(`views: ${corpus.length - viewFailures} of ${corpus.length} notes unchanged through the four views`);
  failed += viewFailures;
  for (const kind of EDIT_KINDS) {
    let done = 0;
    let wrong = 0;
    for (const [index, file] of corpus.entries()) {
      const path = copyInto(root, file, index, nodeModules, `.${kind}`);
      await openInView(app, path, "wysiwyg");
      const outcome = await editAndSave(app, path, kind, readFileSync(file, "utf8")).catch((error) => `failed: ${error.message}`);
      if (outcome === "skip") continue;
      done++;
      if (outcome) {
        wrong++;
        console.log(`${kind}: ${name(file)}: ${outcome}`);
      }
    }
    console.log(`${kind}: ${done - wrong} of ${done} notes with a place for it saved exactly the edit`);
    failed += wrong;
  }
} finally {
  await app.stop();
  rmSync(root, { recursive: true, force: true });
}
process.exit(failed > 0 ? 1 : 0);
