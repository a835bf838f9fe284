// Measures starts of the real program under WebDriver, as the end-to-end tests start it, in each
// edition on a small vault: the full edition shows its documents page with no note open, the AI
// edition its home page. Per start:
//   cpu   - processor time of the program and its web engine's processes (page, network) from the
//           start until its first page is shown and every one of them has gone idle;
//   wall  - from the start until the first page is shown (the splash closed, the page drawn);
//   open  - then, once idle, the first note opened with a click on its row in the tree: from the
//           click (performance.now() in the page) until its WYSIWYG editor shows the note, and
//           the processor time that opening costs until idle again (the AI edition first goes
//           to its documents page, whose code loads then).
// Each figure is the median over the starts. A process counts as idle once it has spent less than
// IDLE_CPU_MS over IDLE_WINDOW_MS; the time of that quiet window is not counted.
// The last line is the full edition's start cpu over the AI edition's: the documents page's own
// cost on top of a frame that shows hardly anything.
import { readFileSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { join, resolve } from "node:path";
import { App, READING, descendants, waitFor } from "../../e2e/lib/app.mjs";
import { sleep } from "../../e2e/lib/webdriver.mjs";

const buildDir = resolve(process.argv[2] || "build");
const STARTS = Number(process.argv[3]) || 7;
const EDITIONS = { full: "brenlo-desktop", llm: "brenlo-desktop-llm" };
const SAMPLE_MS = 100;
const IDLE_WINDOW_MS = 1000;
const IDLE_CPU_MS = 30;
const TICK_MS = 1000 / Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));

const root = mkdtempSync("/tmp/brenlo-bench-startup-");
const NOTE = join(root, "first.md");
writeFileSync(NOTE, "# First note\n\nA paragraph with **bold** and a [link](second.md).\n\n```js\nconst x = 1;\n```\n");
writeFileSync(join(root, "second.md"), "# Second note\n");
const config = {
  mode: "offline",
  repositories: [{ id: "vault", name: "vault", kind: "local", local: { root_path: root } }],
  active_repository_id: "vault",
};

// Processor time (ms) spent so far by `pid`, with its children that have ended and been reaped.
function cpuOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return (Number(fields[11]) + Number(fields[12]) + Number(fields[13]) + Number(fields[14])) * TICK_MS;
  } catch {
    return 0;  // gone meanwhile
  }
}

const programCpu = (program) => [program, ...descendants(program)].reduce((sum, pid) => sum + cpuOf(pid), 0);

// Waits until the program's processes are idle; answers their processor time when they went quiet.
async function cpuWhenIdle(program) {
  const samples = [programCpu(program)];
  const windowSamples = IDLE_WINDOW_MS / SAMPLE_MS;
  for (;;) {
    await sleep(SAMPLE_MS);
    samples.push(programCpu(program));
    const quietFrom = samples.length - 1 - windowSamples;
    if (quietFrom >= 0 && samples.at(-1) - samples[quietFrom] < IDLE_CPU_MS) return samples[quietFrom];
  }
}

const FIRST_PAGE_SHOWN = {
  full: `return Boolean(document.querySelector('[data-testid="no-document"]') && document.querySelector('[role=treeitem][data-rel-path="first.md"]'));`,
  llm: `return Boolean(document.querySelector("main pre"));`,
};

async function firstPageShown(app, edition) {
  await app.inWindow("main");
  await waitFor(async () => {
    if (!(await app.session.execute(FIRST_PAGE_SHOWN[edition]))) return false;
    return !(await app.invoke("window|get_all_windows")).value.includes("splash");
  }, 60000, "the first page", READING);
}

// Marks, in the page, the time of the next click and of the first frame after it in which the
// WYSIWYG editor shows the note's heading.
const WATCH_OPEN_SCRIPT = `
  window.__openTimes = {};
  document.addEventListener("click", () => { window.__openTimes.clicked = performance.now(); }, { capture: true, once: true });
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  (async () => {
    while (!document.querySelector(".wysiwyg-surface h1")?.textContent.includes("First note")) await frame();
    window.__openTimes.shown = performance.now();
  })();`;

// Opens the note as a user does, with a click on its row in the tree (WebDriver moves the pointer
// there first); answers the time from the click until the editor shows it.
async function openFromTree(app) {
  await app.session.execute(WATCH_OPEN_SCRIPT);
  await app.session.click(await app.session.find('[role=treeitem][data-rel-path="first.md"]'));
  const times = await waitFor(() => app.session.execute("return window.__openTimes.shown ? window.__openTimes : null"), 60000, "the note in the editor", READING);
  return times.shown - times.clicked;
}

async function oneStart(edition) {
  const started = Date.now();
  const app = await App.start(join(buildDir, EDITIONS[edition]), { config });
  try {
    await firstPageShown(app, edition);
    const wall = Date.now() - started;
    const program = app.programPid();
    const cpu = await cpuWhenIdle(program);
    if (edition === "llm") await app.session.execute("location.hash = '#/docs'");
    const open = await openFromTree(app);
    const openCpu = (await cpuWhenIdle(program)) - cpu;
    return { cpu, wall, open, openCpu };
  } finally {
    await app.stop();
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const FIGURES = [["cpu", "start cpu ms"], ["wall", "start wall ms"], ["open", "first note open ms"], ["openCpu", "first note open cpu ms"]];

try {
  const medians = {};
  for (const edition of Object.keys(EDITIONS)) {
    const runs = [];
    for (let start = 0; start < STARTS; start++) runs.push(await oneStart(edition));
    medians[edition] = Object.fromEntries(FIGURES.map(([key]) => [key, median(runs.map((run) => run[key]))]));
    for (const [key, label] of FIGURES) {
      console.log(`${edition} ${label}: median ${medians[edition][key].toFixed(0)} (${runs.map((run) => run[key].toFixed(0)).join(", ")})`);
    }
  }
  console.log(`ratio ${(medians.full.cpu / medians.llm.cpu).toFixed(2)}`);
} finally {
  rmSync(root, { recursive: true, force: true });
}
