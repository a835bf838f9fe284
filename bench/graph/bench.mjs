#!/usr/bin/env node
// The graph page against the bare canvas library, in the real program under Xvfb (started through
// WebDriver as the end-to-end tests do), on a generated vault of 5,000 notes and 20,000 links.
//
//   node bench/graph/bench.mjs <build dir>
//
// For each side, timed inside the page with performance.now():
//   first frame  ours: from opening the graph route (the analysis already in the page's store) to
//                the first frame that has drawn every node; the library's: from handing it the
//                same nodes and links, at the same first positions and zoom in a box of the same
//                size, to its first frame with the nodes in its simulation. Either ends at the
//                next animation frame after that one: a canvas may be rasterised after the
//                script that drew it has returned, and the frame is seen only once it has been.
//   frame rate   animation frames per second over the 3 s after the first frame, while the
//                simulation runs, and beside it the pictures drawn per second: the frames in
//                which the side's canvas was cleared and drawn anew. The page draws only when
//                the layout has moved (or the view changed), so its two figures can differ; the
//                library draws on every frame while its simulation runs. The page's links and
//                nodes are drawn by its link workers, each a band of rows, into pictures that the
//                page lays beneath the labels on its canvas: a picture drawn shows new links and
//                nodes. The link drawings per second (each a set of bands the workers answered)
//                are printed beside.
// Each side runs three times, alternating; the medians are printed. Beside them, the frame rate
// of an empty canvas of the same size (drawn in memory, as the page's is) that is cleared every
// frame: what the engine and the display manage at all on this machine at this moment, the
// ceiling for any drawing; then the page's pictures per second over the empty canvas's, each
// round's measured in the same round. The last line is "ratio <ours / library first frame>".
//
// Where the time goes while the layout runs (5,020 nodes, 25,000 links, a canvas of 1232 × 663,
// no GPU, the program on six cores of a shared machine; per second, over 3 s, measured with
// performance.now() around the page's own calls and the threads' CPU time in /proc):
//   - the page's thread is idle most of the time: 50-90 ms of animation-frame callbacks (the
//     library's frame: clearing, laying the bands' pictures, 0.05-0.1 ms each, the node loop and,
//     every 800 ms, the hit canvas with its 5,000 circles, 9-12 ms), 20-80 ms of answers from the
//     workers, putting the bands' pixels on canvases 0.1-0.2 ms each;
//   - the link workers take 0.6-0.7 of a core each and the layout worker 0.5; the band drawing
//     itself is two thirds the walking of the lines' pixels and a sixth the blending (bands.mjs);
//   - the rest is the engine showing the frames: the X server 0.6-0.9 of a core and the software
//     GL compositor 0.6. A blurred backdrop over the canvas (the settings window had one) made the
//     compositor blur it anew with every picture: 1.5 cores, and the page answered 13-15
//     animation frames a second instead of 30-50.
// So the pictures per second follow the drawings the link workers finish, which follow the
// cores left to them. Tried and left out, as they changed none of these figures beyond the noise:
// the workers making the bands' images (OffscreenCanvas, handed over as ImageBitmap) so that the
// page's thread no longer puts their pixels, and a third drawing under way (the workers then only
// took more of the cores the frames need).
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { App, waitFor } from "../../e2e/lib/app.mjs";
import { click, waitForText } from "../../e2e/lib/page.mjs";

const NOTES = 5000;
const LINKS_PER_NOTE = 4;
const ROUNDS = 3;
const FPS_WINDOW_MS = 3000;

const here = fileURLToPath(new URL(".", import.meta.url));
const buildDir = resolve(process.argv[2] || "build");
const library = readFileSync(join(here, "../../ui/node_modules/force-graph/dist/force-graph.min.js"), "utf8");

// A fixed-seed vault: note i sits in one of ten folders, carries one of twenty tags, and links to
// four other notes by wiki link. Every note has a tag, so there are no orphans and both sides
// draw every node with the page's default filters.
function writeVault(folder) {
  let seed = 20260101;
  const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  const name = (index) => `note-${index}`;
  for (let index = 0; index < NOTES; index++) {
    const dir = join(folder, `topic-${index % 10}`);
    mkdirSync(dir, { recursive: true });
    const links = Array.from({ length: LINKS_PER_NOTE }, () => `[[${name(Math.floor(random() * NOTES))}]]`);
    writeFileSync(join(dir, `${name(index)}.md`), `---\ntags: [tag${index % 20}]\n---\n# Note ${index}\n\n${links.join(" ")}\n`);
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const rates = ({ frames, drawn, links }) => `${frames.toFixed(1)} fps (${drawn.toFixed(1)} drawn${links ? `, links ${links.toFixed(1)} drawn` : ""})`;
const medianRates = (runs) => rates(Object.fromEntries(["frames", "drawn", "links"].map((key) => [key, median(runs.map((run) => run[key]))])));

// Animation frames and drawn pictures per second over the window, counted in the page: a picture
// is a clearing of a visible canvas inside the element of the given selector; a drawing of links
// is a drawing the page's link workers (see OUR_WORKERS) answered, each its band, counted once.
const FRAME_RATE = `
  const [selector, done] = arguments;
  const drawings = new Set();
  const countLinks = (event) => drawings.add(event.data.sequence);
  const workers = (window.__benchWorkers || []).filter((worker) => worker.script.includes('linkWorker'));
  workers.forEach((worker) => worker.addEventListener('message', countLinks));
  const box = document.querySelector(selector);
  const prototype = CanvasRenderingContext2D.prototype;
  const clearRect = prototype.clearRect;
  let drawn = 0;
  prototype.clearRect = function (...area) {
    if (box && box.contains(this.canvas)) drawn++;
    return clearRect.apply(this, area);
  };
  const start = performance.now();
  let frames = 0;
  const tick = (now) => {
    frames++;
    if (now - start < ${FPS_WINDOW_MS}) return requestAnimationFrame(tick);
    prototype.clearRect = clearRect;
    workers.forEach((worker) => worker.removeEventListener('message', countLinks));
    const seconds = (now - start) / 1000;
    done({ frames: frames / seconds, drawn: drawn / seconds, links: drawings.size / seconds });
  };
  requestAnimationFrame(tick);`;

// Keeps the workers the page starts from now on in window.__benchWorkers, each with the address
// of its script, where FRAME_RATE finds them.
const OUR_WORKERS = `
  const Base = window.Worker;
  window.__benchWorkers = [];
  window.Worker = class extends Base {
    constructor(...args) {
      super(...args);
      this.script = String(args[0]);
      window.__benchWorkers.push(this);
    }
  };`;

async function measureOurs(app) {
  await click(app, "文档", { selector: "nav a" });
  await waitFor(() => app.session.execute("return !document.querySelector('[data-testid=graph-canvas]')"), 15000, "the graph to close");
  await app.session.execute("if (window.__benchWorkers) window.__benchWorkers.length = 0");
  const elapsed = await app.session.executeAsync(`
    const done = arguments[arguments.length - 1];
    const start = performance.now();
    const observer = new MutationObserver(() => {
      const canvas = document.querySelector('[data-testid=graph-canvas]');
      if (!canvas || !(Number(canvas.dataset.drawnNodes) > 0)) return;
      observer.disconnect();
      requestAnimationFrame(() => done(performance.now() - start));
    });
    observer.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-drawn-nodes'] });
    location.hash = '#/graph';`);
  const fps = await app.session.executeAsync(FRAME_RATE, "[data-testid=graph-canvas]");
  const size = await app.session.execute(
    "const box = document.querySelector('[data-testid=graph-canvas]'); return { width: box.clientWidth, height: box.clientHeight }");
  return { elapsed, fps, size };
}

// The library alone in a box of the page canvas's size, at the page's starting zoom.
async function measureLibrary(app, data, size) {
  await click(app, "文档", { selector: "nav a" });
  const elapsed = await app.session.executeAsync(`
    const [data, size, done] = arguments;
    const box = document.createElement('div');
    box.id = 'bench-library';
    box.style.cssText = 'position:fixed;left:0;top:0;background:#fff;z-index:1000';
    box.style.width = size.width + 'px';
    box.style.height = size.height + 'px';
    document.body.appendChild(box);
    const start = performance.now();
    let reported = false;
    window.__benchGraph = new ForceGraph(box)
      .width(box.clientWidth).height(box.clientHeight)
      .zoom(1.000001, 0)
      .onRenderFramePost(() => {
        // Frames before the data reaches the simulation draw nothing.
        if (reported || data.nodes[0].index === undefined) return;
        reported = true;
        requestAnimationFrame(() => done(performance.now() - start));
      })
      .graphData(data);`, data, size);
  const fps = await app.session.executeAsync(FRAME_RATE, "#bench-library");
  await app.session.execute("window.__benchGraph.pauseAnimation(); window.__benchGraph._destructor(); document.getElementById('bench-library').remove()");
  return { elapsed, fps };
}

// An empty canvas of the page canvas's size, cleared every frame while the frames are counted.
async function measureEmptyCanvas(app, size) {
  await app.session.execute(`
    const size = arguments[0];
    const canvas = document.createElement('canvas');
    canvas.id = 'bench-empty';
    canvas.width = size.width;
    canvas.height = size.height;
    canvas.style.cssText = 'position:fixed;left:0;top:0;z-index:1000;background:#fff';
    document.body.appendChild(canvas);
    const context = canvas.getContext('2d', { willReadFrequently: true });
    const clear = () => {
      if (!canvas.isConnected) return;
      context.clearRect(0, 0, canvas.width, canvas.height);
      requestAnimationFrame(clear);
    };
    requestAnimationFrame(clear);`, size);
  const fps = await app.session.executeAsync(FRAME_RATE, "#bench-empty");
  await app.session.execute("document.getElementById('bench-empty').remove()");
  return fps;
}

// The nodes and links the page builds from the analysis, as plain data for the library, placed
// where the page first places them (the same spiral), so that both sides draw the same picture.
const LIBRARY_DATA = `
  const analysis = arguments[0];
  const nodes = new Map();
  const links = [];
  const add = (id) => { if (!nodes.has(id)) nodes.set(id, { id, degree: 0 }); };
  for (const file of analysis.files) add(file.path);
  for (const file of analysis.files) for (const tag of file.tags) { add('#' + tag); links.push({ source: file.path, target: '#' + tag }); }
  for (const edge of analysis.graph.edges) { const target = edge.resolved || edge.target; add(target); links.push({ source: edge.source, target }); }
  for (const link of links) { nodes.get(link.source).degree++; nodes.get(link.target).degree++; }
  const list = [...nodes.values()];
  const radius = 40 * Math.sqrt(list.length);
  [...list].sort((a, b) => b.degree - a.degree || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0)).forEach((node, i) => {
    const ratio = Math.sqrt(0.04 + 0.96 * (i + 0.5) / list.length);
    const angle = i * 137.508 * Math.PI / 180;
    node.x = radius * ratio * Math.cos(angle);
    node.y = radius * ratio * Math.sin(angle);
  });
  return { nodes: list, links };`;

const root = mkdtempSync("/tmp/brenlo-bench-graph-");
let app;
try {
  const vault = join(root, "vault");
  writeVault(vault);
  app = await App.start(join(buildDir, "brenlo-desktop"), {
    config: { mode: "offline", offline: { root_path: vault }, repositories: [{ id: "bench", name: "bench", kind: "local", local: { root_path: vault } }], active_repository_id: "bench" },
  });
  await app.inWindow("main");
  await waitFor(() => click(app, "知识图谱", { selector: "nav a" }).then(() => true), 30000, "the navigation rail");
  await waitForText(app, "链接分析：");
  await waitFor(() => app.session.execute("return Number(document.querySelector('[data-testid=graph-canvas]')?.dataset.drawnNodes) > 0"), 120000, "the first analysis");

  const analysis = (await app.invoke("analyze_vault_cached", { root: vault })).value;
  const data = await app.session.execute(LIBRARY_DATA, analysis);
  await app.session.execute(library);
  await app.session.execute(OUR_WORKERS);
  console.log(`vault: ${analysis.files.length} notes, ${analysis.graph.edges.length} links; drawn: ${data.nodes.length} nodes, ${data.links.length} links`);

  const ours = [];
  const bare = [];
  const empty = [];
  for (let round = 0; round < ROUNDS; round++) {
    ours.push(await measureOurs(app));
    bare.push(await measureLibrary(app, data, ours.at(-1).size));
    empty.push(await measureEmptyCanvas(app, ours.at(-1).size));
    console.log(`round ${round + 1}: page ${ours.at(-1).elapsed.toFixed(0)} ms, ${rates(ours.at(-1).fps)}; library ${bare.at(-1).elapsed.toFixed(0)} ms, ${rates(bare.at(-1).fps)}; empty canvas ${rates(empty.at(-1))}; pictures page / empty canvas ${(ours.at(-1).fps.drawn / empty.at(-1).drawn).toFixed(2)}`);
  }
  const oursFirst = median(ours.map((run) => run.elapsed));
  const bareFirst = median(bare.map((run) => run.elapsed));
  console.log(`first frame: page ${oursFirst.toFixed(0)} ms, library ${bareFirst.toFixed(0)} ms`);
  console.log(`frame rate while the simulation runs: page ${medianRates(ours.map((run) => run.fps))}, library ${medianRates(bare.map((run) => run.fps))}`);
  console.log(`frame rate of an empty canvas cleared every frame: ${medianRates(empty)}`);
  const pictures = median(ours.map((run) => run.fps.drawn));
  const emptyPictures = median(empty.map((run) => run.drawn));
  const shares = ours.map((run, round) => run.fps.drawn / empty[round].drawn);
  console.log(`pictures renewed per second while the simulation runs: page ${pictures.toFixed(1)}, empty canvas ${emptyPictures.toFixed(1)}; page / empty canvas ${median(shares).toFixed(2)} (median of the rounds)`);
  console.log(`ratio ${(oursFirst / bareFirst).toFixed(2)}`);
} finally {
  if (app) await app.stop();
  rmSync(root, { recursive: true, force: true });
}
