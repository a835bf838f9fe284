#!/usr/bin/env node
// How long the graph page holds the page's thread before its first frame, in the real program
// under Xvfb (started through WebDriver as the end-to-end tests do), on a generated vault of 2,000
// notes.
//
//   node bench/graph/first_frame.mjs <build dir>
//
// Each round starts the program afresh and opens the graph route: the first open, which reads the
// vault's analysis, builds the graph and starts the layout; then leaves it and opens it again (the
// analysis is then in the page's store). Timed inside the page with performance.now(), from the
// route's change to the next animation frame after the first frame that has drawn every node:
//   first frame   the time to that frame;
//   longest task  the longest stretch the page's thread did not come back to its task queue: a
//                 message posted to itself over and over measures the gaps between its turns
//                 (a turn of its own is a few hundredths of a millisecond);
//   route change  the first of those stretches, in which the page left before is taken down
//                 (the first open comes right after start, whose own work, not the graph's, can
//                 lengthen it), and the longest of those after it;
//   long tasks    the stretches over 50 ms, and their sum;
//   frames        the animation frames the page managed meanwhile, and the longest gap between two.
// The medians of the rounds are printed, the first open's and the second's.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { App, waitFor } from "../../e2e/lib/app.mjs";
import { click } from "../../e2e/lib/page.mjs";

const NOTES = 2000;
const ROUNDS = 3;
const LONG_TASK_MS = 50;

const here = fileURLToPath(new URL(".", import.meta.url));
const buildDir = resolve(process.argv[2] || "build");

// Opens the graph route and answers the figures above once its first whole frame has been shown.
const OPEN_GRAPH = `
  const done = arguments[arguments.length - 1];
  const start = performance.now();
  const tasks = { last: start, longest: 0, long: 0, longSum: 0, first: null, longestAfterFirst: 0 };
  const frames = { last: start, longest: 0, count: 0 };
  let stopped = false;
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    const now = performance.now();
    const gap = now - tasks.last;
    tasks.longest = Math.max(tasks.longest, gap);
    if (tasks.first === null) tasks.first = gap;
    else tasks.longestAfterFirst = Math.max(tasks.longestAfterFirst, gap);
    if (gap > ${LONG_TASK_MS}) { tasks.long++; tasks.longSum += gap; }
    tasks.last = now;
    if (!stopped) channel.port2.postMessage(0);
  };
  channel.port2.postMessage(0);
  const frame = (now) => {
    frames.longest = Math.max(frames.longest, now - frames.last);
    frames.last = now;
    frames.count++;
    if (!stopped) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  const observer = new MutationObserver(() => {
    const canvas = document.querySelector('[data-testid=graph-canvas]');
    if (!canvas || !(Number(canvas.dataset.drawnNodes) > 0)) return;
    observer.disconnect();
    requestAnimationFrame(() => {
      stopped = true;
      channel.port1.close();
      done({ firstFrame: performance.now() - start, longestTask: tasks.longest, routeChange: tasks.first, afterRouteChange: tasks.longestAfterFirst, longTasks: tasks.long, longSum: tasks.longSum,
             frames: frames.count, longestFrameGap: frames.longest, nodes: Number(canvas.dataset.drawnNodes) });
    });
  });
  observer.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-drawn-nodes'] });
  location.hash = '#/graph';`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const figures = (runs) => {
  const of = (key) => median(runs.map((run) => run[key]));
  return `first frame ${of("firstFrame").toFixed(0)} ms, longest task ${of("longestTask").toFixed(0)} ms ` +
    `(route change ${of("routeChange").toFixed(0)} ms, longest after it ${of("afterRouteChange").toFixed(0)} ms), ` +
    `${of("longTasks")} tasks over ${LONG_TASK_MS} ms (${of("longSum").toFixed(0)} ms), ` +
    `${of("frames")} frames, longest frame gap ${of("longestFrameGap").toFixed(0)} ms`;
};

async function leaveGraph(app) {
  await click(app, "文档", { selector: "nav a" });
  await waitFor(() => app.session.execute("return !document.querySelector('[data-testid=graph-canvas]')"), 15000, "the graph to close");
}

const root = mkdtempSync("/tmp/brenlo-bench-graph-first-frame-");
try {
  const vault = join(root, "vault");
  execFileSync(join(here, "../corpus/make_vault"), ["--notes", String(NOTES), "--seed", "11", "--out", vault]);
  const first = [];
  const again = [];
  for (let round = 0; round < ROUNDS; round++) {
    const app = await App.start(join(buildDir, "brenlo-desktop"), {
      config: { mode: "offline", offline: { root_path: vault }, repositories: [{ id: "bench", name: "bench", kind: "local", local: { root_path: vault } }], active_repository_id: "bench" },
    });
    try {
      await app.inWindow("main");
      await waitFor(() => app.session.execute("return !!document.querySelector('nav a')"), 30000, "the navigation rail");
      first.push(await app.session.executeAsync(OPEN_GRAPH));
      await leaveGraph(app);
      again.push(await app.session.executeAsync(OPEN_GRAPH));
      console.log(`round ${round + 1}: ${first.at(-1).nodes} nodes; first open: ${figures([first.at(-1)])}; again: ${figures([again.at(-1)])}`);
    } finally {
      await app.stop();
    }
  }
  console.log(`first open (median of ${ROUNDS}): ${figures(first)}`);
  console.log(`open again (median of ${ROUNDS}): ${figures(again)}`);
} finally {
  rmSync(root, { recursive: true, force: true });
}
