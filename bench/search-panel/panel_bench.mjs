// Times one search in the real window, inside the page with performance.now(): from the Enter
// that completes the query to the frame that shows its first hits. Beside it, the same query
// through brenlo-ipc, against the same configuration and index, in the same run: that is the
// back end's own time, which the panel should add little to. Both are medians of warm runs; each
// run times the panel, the command and the bridge one after the other, so that a change in the
// machine's load weighs on all three alike. While the list is drawn the page's longest frame after
// the reply is recorded too: typing waits at most that long. The same command through the window's
// bridge alone is printed beside them, to tell the shell's share from the panel's. The last line is
// the panel's median over the command's median.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { join, resolve } from "node:path";
import { App, waitFor } from "../../e2e/lib/app.mjs";

const buildDir = resolve(process.argv[2] || "build");
const vault = resolve(process.argv[3]);
const RUNS = 11;
const QUERIES = [
  { text: "知识", keyword: "知识", field: "line" },
  { text: "tag:project", keyword: "project", field: "tag" },
];
const NO_HITS = "zqxjv-no-such-word";

const PANEL = "[data-testid=search-panel-markdown]";

// In the page: types the query into the panel as React sees typing, presses Enter, and waits for
// the first frame that shows hits. The panel has no debounce: a search starts on Enter, so the
// time runs from that keydown. The frame loop starts with the reply (a loop running while the
// search waits would be the benchmark's own work, taken from the search it times); until the
// whole list is drawn it keeps the longest gap between frames after the reply came in (the
// panel's own drawing: typing waits at most that long).
const SEARCH_SCRIPT = `
  const [text, wantHits, done] = arguments;
  const bridge = window.__BRENLO__;
  bridge.plainInvoke = bridge.plainInvoke || bridge.invoke.bind(bridge);
  let replied = null;
  let onReply = () => {};
  bridge.invoke = (command, args) => bridge.plainInvoke(command, args).finally(() => {
    replied = performance.now();
    onReply();
  });
  const panel = document.querySelector('${PANEL}');
  const input = panel.querySelector('input');
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  setValue.call(input, text);
  input.dispatchEvent(new Event("input", { bubbles: true }));
  requestAnimationFrame(() => {
    const hitCount = () => panel.querySelectorAll('[data-testid=search-hit]').length;
    const listSize = () => Number((panel.querySelector('section[aria-label]')?.getAttribute('aria-label') ?? '').match(/\\d+/)?.[0] ?? -1);
    const emptyShown = () => !panel.querySelector('[role=status]') && panel.innerText.includes('没有找到匹配的内容');
    let last = 0;
    let longest = 0;
    let firstHits = null;
    const frame = () => {
      const now = performance.now();
      longest = Math.max(longest, now - last);
      last = now;
      if (!wantHits && emptyShown()) return done({ ms: now - started });
      if (wantHits && firstHits === null && hitCount() > 0) firstHits = now - started;
      if (firstHits !== null && hitCount() === listSize()) return done({ ms: firstHits, longestFrame: longest, hits: hitCount() });
      requestAnimationFrame(frame);
    };
    onReply = () => {
      last = replied;
      requestAnimationFrame(frame);
    };
    const started = performance.now();
    input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
  });`;

// In the page: the same command through the shell's bridge alone, without the panel.
const BRIDGE_SCRIPT = `
  const [query, done] = arguments;
  const started = performance.now();
  window.__BRENLO__.invoke("run_search", { query }).then(() => done(performance.now() - started), (error) => done(String(error)));`;

function bridgeTime(app, query) {
  return app.session.executeAsync(BRIDGE_SCRIPT, { keyword: query.keyword, scope: "markdown", field: query.field });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function panelSearch(app, text, wantHits) {
  return app.session.executeAsync(SEARCH_SCRIPT, text, wantHits);
}

/** brenlo-ipc over the program's own configuration: one request per line, one reply per line. */
function startIpc(app) {
  const child = spawn(join(buildDir, "brenlo-ipc"), [], {
    env: { ...process.env, HOME: app.paths.home, XDG_CONFIG_HOME: app.paths.configHome },
    stdio: ["pipe", "pipe", "inherit"],
  });
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  lines.on("line", (line) => waiting.shift()?.(JSON.parse(line)));
  const request = (cmd, args) => new Promise((resolveReply) => {
    waiting.push(resolveReply);
    child.stdin.write(`${JSON.stringify({ cmd, args })}\n`);
  });
  return { request, stop: () => child.stdin.end() };
}

async function ipcTime(ipc, query) {
  const started = performance.now();
  const reply = await ipc.request("run_search", { query: { keyword: query.keyword, scope: "markdown", field: query.field } });
  if (!reply.ok) throw new Error(`run_search failed: ${reply.err}`);
  return performance.now() - started;
}

const app = await App.start(join(buildDir, "brenlo-desktop"), {
  config: { mode: "offline", offline: { root_path: vault, ignore: [] } },
});
const ipc = startIpc(app);
try {
  await app.waitForShownWindow(1280, 800, 120000);
  await app.inWindow("main");
  await app.session.execute("location.hash = '#/search'");
  await waitFor(() => app.session.execute(`return Boolean(document.querySelector('${PANEL} input'))`), 30000, "the search panel");
  const ratios = [];
  for (const query of QUERIES) {
    // Warm: the index is up to date and both sides have run the query once.
    await panelSearch(app, query.text, true);
    await ipcTime(ipc, query);
    const panel = [];
    const commandTimes = [];
    const bridgeTimes = [];
    let longestFrame = 0;
    let hits = 0;
    for (let run = 0; run < RUNS; run++) {
      await panelSearch(app, NO_HITS, false);
      const timing = await panelSearch(app, query.text, true);
      panel.push(timing.ms);
      longestFrame = Math.max(longestFrame, timing.longestFrame);
      hits = timing.hits;
      commandTimes.push(await ipcTime(ipc, query));
      bridgeTimes.push(await bridgeTime(app, query));
    }
    const command = median(commandTimes);
    const bridge = median(bridgeTimes);
    const shown = median(panel);
    ratios.push(shown / command);
    console.log(`${query.text}: ${hits} hits; panel ${shown.toFixed(1)} ms, run_search ${command.toFixed(1)} ms ` +
      `(through the window's bridge ${bridge.toFixed(1)} ms), longest frame ${longestFrame.toFixed(1)} ms`);
  }
  console.log(`ratio ${Math.max(...ratios).toFixed(2)}`);
} finally {
  ipc.stop();
  await app.stop();
}
