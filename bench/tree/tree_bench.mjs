// Times, inside the real window with performance.now(), the documents page's note tree on a
// vault of 20,000 notes in 2,000 folders (20 top folders of 99 subfolders each; ten notes in
// every folder):
//   list   - the refresh button until the tree shows its folders (listing command, tree build, draw);
//   expand - the expand-all button until the frame after the expanded tree is drawn;
//   floor  - the listing command alone, called from the same page.
// Each figure is the median of several runs. The last line is (list + expand) over the floor.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { App } from "../../e2e/lib/app.mjs";

const buildDir = resolve(process.argv[2] || "build");
const RUNS = 5;
const GROUPS = 20;
const SUBFOLDERS = 99;
const NOTES_PER_FOLDER = 10;

const root = mkdtempSync("/tmp/brenlo-bench-tree-");
function fillFolder(dir) {
  mkdirSync(dir, { recursive: true });
  for (let note = 0; note < NOTES_PER_FOLDER; note++) writeFileSync(join(dir, `note-${note}.md`), `# Note ${note}\n`);
}
for (let group = 0; group < GROUPS; group++) {
  fillFolder(join(root, `group-${group}`));
  for (let folder = 0; folder < SUBFOLDERS; folder++) fillFolder(join(root, `group-${group}`, `folder-${folder}`));
}
const FOLDERS = GROUPS * (SUBFOLDERS + 1);
const NOTES = FOLDERS * NOTES_PER_FOLDER;

const frames = `const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));`;

// From the refresh click until the tree's total shows the count and its first folder row is drawn.
const LIST_SCRIPT = `
  const [notes, done] = arguments;
  ${frames}
  (async () => {
    const total = () => document.querySelector("[data-testid=tree-total]")?.textContent;
    const started = performance.now();
    document.querySelector("[aria-label='刷新']").click();
    await frame();
    while (document.querySelector("[aria-label='刷新']").disabled || total() !== String(notes) ||
           !document.querySelector("[role=treeitem]")) await frame();
    done(performance.now() - started);
  })();`;

// From the expand-all click until the expanded rows are drawn, then collapsed again untimed.
const EXPAND_SCRIPT = `
  const [done] = arguments;
  ${frames}
  (async () => {
    const button = () => document.querySelector("[data-testid=tree-expand-all]");
    const started = performance.now();
    button().click();
    while (!document.querySelector("[role=treeitem][data-rel-path$='.md']")) await frame();
    await frame();
    const elapsed = performance.now() - started;
    button().click();
    while (document.querySelector("[role=treeitem][data-rel-path$='.md']")) await frame();
    done(elapsed);
  })();`;

const FLOOR_SCRIPT = `
  const [root, done] = arguments;
  const started = performance.now();
  window.__BRENLO__.invoke("list_markdown_files", { root, ignore: [] }).then((reply) => done([performance.now() - started, reply.total]));`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const app = await App.start(join(buildDir, "brenlo-desktop"), { config: { mode: "offline", offline: { root_path: root, ignore: [] } } });
try {
  await app.waitForShownWindow(1280, 800);
  await app.inWindow("main");
  await app.session.call("POST", "/timeouts", { script: 300000 });
  await app.session.execute("location.hash = '#/docs'");
  const list = [];
  const expand = [];
  const floor = [];
  for (let run = 0; run < RUNS; run++) {
    list.push(await app.session.executeAsync(LIST_SCRIPT, NOTES));
    expand.push(await app.session.executeAsync(EXPAND_SCRIPT));
    const [elapsed, total] = await app.session.executeAsync(FLOOR_SCRIPT, root);
    if (total !== NOTES) throw new Error(`the listing found ${total} notes, not ${NOTES}`);
    floor.push(elapsed);
  }
  const [l, e, f] = [median(list), median(expand), median(floor)];
  console.log(`vault: ${NOTES} notes in ${FOLDERS} folders`);
  console.log(`listing command alone      ${f.toFixed(1).padStart(8)} ms`);
  console.log(`list into the tree         ${l.toFixed(1).padStart(8)} ms`);
  console.log(`expand all                 ${e.toFixed(1).padStart(8)} ms`);
  console.log(`list + expand              ${(l + e).toFixed(1).padStart(8)} ms (goal: under 1000 ms)`);
  console.log(`ratio ${((l + e) / f).toFixed(3)}`);
} finally {
  await app.stop();
  rmSync(root, { recursive: true, force: true });
}
