// Measures starts of the real program under WebDriver, as the end-to-end tests start it, in each
// edition on a small vault: the full edition shows its documents page with no note open, the AI
// edition its home page. Per start:
//   cpu   - processor time of the program and its web engine's processes (page, network) from the
//           start until its first page is shown and every one of them has gone idle;
//   wall  - from the start until the first page is shown (the splash closed, the page drawn);
//   open  - then, once idle, the first note opened with a click on its row in the tree: from the
//           click (performance.now() in the page) until its WYSIWYG editor shows the note, and
//           the processor time that opening costs until idle again (the AI edition first goes
//           to its documents page, whose code loads then). Half the starts click at once, the
//           other half rest the pointer on the row for a moment first, as a user's hand does.
// Each figure is the median over the starts. A process counts as idle once it has spent less than
// IDLE_CPU_MS over IDLE_WINDOW_MS; the time of that quiet window is not counted.
// The last line is the full edition's start cpu over the AI edition's: the documents page's own
// cost on top of a frame that shows hardly anything.
import { readFileSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { join, resolve } from "node:path";
import { App, READING, descendants, waitFor } from "../../e2e/lib/app.mjs";
import { ELEMENT, sleep } from "../../e2e/lib/webdriver.mjs";

const buildDir = resolve(process.argv[2] || "build");
// Starts of each kind per edition: the note clicked at once, and pointed at first.
const STARTS = Number(process.argv[3]) || 4;
const EDITIONS = { full: "brenlo-desktop", llm: "brenlo-desktop-llm" };
// How long a user's pointer rests on a note's row before the click, in the starts that point first.
const POINTING_MS = 400;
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

// A step of the pointer arriving on `element` from its left (a hand moves in steps, not in one).
const arriving = (element, x) => ({ type: "pointerMove", origin: { [ELEMENT]: element }, x, y: 0 });

// Opens the note as a user does, with a click on its row in the tree, the pointer having rested
// on the row for `pointingMs` first (with none, WebDriver moves it there as it clicks); answers the
// time from the click until the editor shows it.
async function openFromTree(app, pointingMs) {
  const rowSelector = '[role=treeitem][data-rel-path="first.md"]';
  await waitFor(() => app.session.execute("return Boolean(document.querySelector(arguments[0]))", rowSelector), 60000, "the note's row", READING);
  const row = await app.session.find(rowSelector);
  await app.session.execute(WATCH_OPEN_SCRIPT);
  if (pointingMs > 0) {
    await app.session.call("POST", "/actions", {
      actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [arriving(row, -40), arriving(row, -20), arriving(row, 0)] }],
    });
    await sleep(pointingMs);
  }
  await app.session.click(row);
  const times = await waitFor(() => app.session.execute("return window.__openTimes.shown ? window.__openTimes : null"), 60000, "the note in the editor", READING);
  return times.shown - times.clicked;
}

async function oneStart(edition, pointingMs) {
  const started = Date.now();
  const app = await App.start(join(buildDir, EDITIONS[edition]), { config });
  try {
    await firstPageShown(app, edition);
    const wall = Date.now() - started;
    const program = app.programPid();
    const cpu = await cpuWhenIdle(program);
    if (edition === "llm") await app.session.execute("location.hash = '#/docs'");
    const open = await openFromTree(app, pointingMs);
    const openCpu = (await cpuWhenIdle(program)) - cpu;
    return { cpu, wall, open, openCpu };
  } finally {
    await app.stop();
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const START_FIGURES = [["cpu", "start cpu ms"], ["wall", "start wall ms"]];
const OPEN_FIGURES = [["open", "first note open ms"], ["openCpu", "first note open cpu ms"]];

function report(edition, label, runs, figures) {
  const medians = Object.fromEntries(figures.map(([key]) => [key, median(runs.map((run) => run[key]))]));
  for (const [key, name] of figures) {
    console.log(`${edition} ${name}${label}: median ${medians[key].toFixed(0)} (${runs.map((run) => run[key].toFixed(0)).join(", ")})`);
  }
  return medians;
}

try {
  const medians = {};
  for (const edition of Object.keys(EDITIONS)) {
    const clicked = [];
    const pointed = [];
    for (let start = 0; start < STARTS; start++) {
      clicked.push(await oneStart(edition, 0));
      pointed.push(await oneStart(edition, POINTING_MS));
    }
    medians[edition] = report(edition, "", [...clicked, ...pointed], START_FIGURES);
    report(edition, ", clicked at once", clicked, OPEN_FIGURES);
    report(edition, `, pointed at for ${POINTING_MS} ms first`, pointed, OPEN_FIGURES);
  }
  console.log(`ratio ${(medians.full.cpu / medians.llm.cpu).toFixed(2)}`);
} finally {
  rmSync(root, { recursive: true, force: true });
}
