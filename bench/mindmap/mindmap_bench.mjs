// Times, inside the real window with performance.now(), how long the mind-map page takes from
// the address naming a map until the editor frame has drawn every topic of it, and how long one
// keystroke takes from the key to the topic showing the new text, on a map of 2,000 topics and on
// one of 20. Each figure is the median of several runs. A breakdown of the large map's loading
// follows: the moments of one load, and the own time of each part of the editor's import. The
// last line is the worse of the two figures on the large map over its goal (load 1.5 s,
// keystroke 50 ms); below 1 meets both.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { App, waitFor } from "../../e2e/lib/app.mjs";

const buildDir = resolve(process.argv[2] || "build");
const RUNS = 5;
const KEYSTROKES = 15;
const GOALS = { load: 1500, keystroke: 50 };

/** A map of `topics` topics: a root, branches of up to 200 leaves each. */
function makeMap(topics) {
  const branches = Math.max(1, Math.ceil((topics - 1) / 200));
  const children = [];
  let left = topics - 1 - branches;
  for (let b = 0; b < branches; b++) {
    const leaves = Math.min(left, Math.ceil(left / (branches - b)));
    left -= leaves;
    children.push({
      data: { text: `分支 ${b + 1}` },
      children: Array.from({ length: leaves }, (_, i) => ({ data: { text: `主题 ${b + 1}.${i + 1}` }, children: [] })),
    });
  }
  return JSON.stringify({ root: { data: { text: "中心主题" }, children }, template: "default", theme: "fresh-blue", version: "1.4.43" }, null, 2);
}

const root = mkdtempSync("/tmp/brenlo-bench-mindmap-");
const maps = {
  large: { path: join(root, "large.km"), topics: 2000 },
  small: { path: join(root, "small.km"), topics: 20 },
  other: { path: join(root, "other.km"), topics: 3 },
};
for (const map of Object.values(maps)) writeFileSync(map.path, makeMap(map.topics));

// In a page script: how many topics of the editor's map are in the document.
const DRAWN_TOPICS = `(minder) => {
  let count = 0;
  minder.getRoot().preTraverse((node) => { if (node.getRenderContainer().node.isConnected) count++; });
  return count;
}`;

const route = (map) => `#/mindmap?${new URLSearchParams({ file: map.path })}`;

// In the page: from the address change until the frame's editor has drawn `topics` topics of
// this map and the page no longer covers it, with the moments the page made a fresh frame, its
// editor came to exist and every topic was drawn.
const LOAD_SCRIPT = `
  const [hash, topics, done] = arguments;
  const frameWindow = () => document.querySelector("iframe[title=思维导图]")?.contentWindow;
  // With no map open, the page loads the first one into the frame it has.
  const mapOpen = new URLSearchParams(location.hash.split("?")[1] ?? "").has("file");
  const old = mapOpen ? frameWindow() : null;
  const editorOf = (frame) => (frame && frame !== old ? frame.__kmEditor : null);
  const allDrawn = (editor) => (${DRAWN_TOPICS})(editor.minder) === topics;
  const started = performance.now();
  const moments = {};
  const reached = (name, condition) => {
    if (moments[name] === undefined && condition) moments[name] = performance.now() - started;
    return moments[name] !== undefined;
  };
  location.hash = hash;
  const poll = () => {
    const frame = frameWindow();
    const editor = editorOf(frame);
    const shown = reached("fresh frame made", frame && frame !== old) && reached("its editor exists", editor) &&
      reached("every topic drawn", allDrawn(editor)) && reached("cover gone", !document.querySelector("[data-testid=mindmap-cover]"));
    if (!shown) return requestAnimationFrame(poll);
    done(moments);
  };
  requestAnimationFrame(poll);`;

// In the page, with a fresh frame holding a small map: the large map's text handed to the frame as
// the page hands it, with the time of each part of the import summed up, each part without the
// parts it calls, until the frame has said it is loaded and shows every topic. What no part
// holds is drawing and waiting.
const PROFILE_SCRIPT = `
  const [text, topics, done] = arguments;
  const frame = document.querySelector("iframe[title=思维导图]").contentWindow;
  const minder = frame.__kmEditor.minder;
  const parts = {};
  const stack = [];
  let mark = performance.now();
  // Adds the time since the last mark to the part running now.
  const closeSpan = () => {
    const now = performance.now();
    const part = stack[stack.length - 1];
    if (part) parts[part] = (parts[part] ?? 0) + now - mark;
    mark = now;
  };
  const wrap = (target, name, part) => {
    const original = target[name];
    target[name] = function (...args) {
      closeSpan();
      stack.push(typeof part === "function" ? part(...args) : part);
      try {
        return original.apply(this, args);
      } finally {
        closeSpan();
        stack.pop();
      }
    };
  };
  wrap(frame.JSON, "parse", "JSON.parse");
  wrap(frame.JSON, "stringify", "JSON.stringify");
  wrap(minder, "exportJson", "exportJson");
  wrap(minder, "removeNode", "remove nodes");
  wrap(minder, "importNode", "create nodes");
  wrap(minder, "renderNodeBatch", "render");
  wrap(minder, "renderNode", "render");
  wrap(minder, "layout", "layout");
  wrap(minder, "_fire", (event) => "on " + event.type);
  for (const Renderer of new Set(Object.values(minder._rendererClasses).flat())) {
    wrap(Renderer.prototype, "create", "render " + Renderer.__KityClassName);
    wrap(Renderer.prototype, "update", "render " + Renderer.__KityClassName);
  }
  wrap(frame.SVGGraphicsElement.prototype, "getBBox", "measure text (getBBox)");
  wrap(frame, "getComputedStyle", "style (getComputedStyle)");
  wrap(frame.Element.prototype, "setAttribute", "DOM setAttribute");
  wrap(frame.Node.prototype, "appendChild", "DOM appendChild");
  wrap(frame.Node.prototype, "insertBefore", "DOM insertBefore");
  const drawn = () => (${DRAWN_TOPICS})(minder) === topics;
  let loaded = false;
  window.addEventListener("message", (event) => { if (event.source === frame && event.data?.type === "loaded") loaded = true; });
  const started = performance.now();
  frame.postMessage({ type: "setData", content: text }, location.origin);
  const poll = () => {
    if (!loaded || !drawn()) return requestAnimationFrame(poll);
    const total = performance.now() - started;
    const own = Object.values(parts).reduce((sum, time) => sum + time, 0);
    done({ ...parts, "drawing and waiting": total - own, total });
  };
  requestAnimationFrame(poll);`;

// In the frame: the last topic in edit, then characters typed one by one; each is timed from
// its input until the next frame begins with the text on the topic.
const KEY_SCRIPT = `
  const [count, done] = arguments;
  const editor = window.__kmEditor;
  const minder = editor.minder;
  let last = minder.getRoot();
  while (last.children.length) last = last.children[last.children.length - 1];
  minder.select(last, true);
  editor.beginEdit(true);
  const receiver = editor.receiver;
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  (async () => {
    await frame();
    const times = [];
    for (let i = 0; i < count; i++) {
      const started = performance.now();
      receiver.value += "x";
      receiver.dispatchEvent(new InputEvent("input", { inputType: "insertText", data: "x" }));
      await frame();
      if (last.getText() !== receiver.value) return done(null);
      times.push(performance.now() - started);
    }
    editor.cancelEdit();
    done(times);
  })();`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** The moments of one load of `map`, in milliseconds from the address change. */
async function loadMoments(app, map) {
  return app.session.executeAsync(LOAD_SCRIPT, route(map), map.topics);
}

const load = async (app, map) => (await loadMoments(app, map))["cover gone"];

async function measure(app, map) {
  const loads = [];
  for (let run = 0; run < RUNS; run++) {
    await load(app, maps.other);
    loads.push(await load(app, map));
  }
  const frame = await app.session.find("iframe[title=思维导图]");
  await app.session.call("POST", "/frame", { id: { "element-6066-11e4-a52e-4f735466cecf": frame } });
  const keys = await app.session.executeAsync(KEY_SCRIPT, KEYSTROKES);
  await app.session.call("POST", "/frame", { id: null });
  if (!keys) throw new Error("a keystroke did not reach the topic");
  return { load: median(loads), keystroke: median(keys) };
}

/** Where the time of a load of `map` goes: its moments, then the parts of its import into the editor. */
async function breakdown(app, map) {
  await load(app, maps.other);
  const moments = await loadMoments(app, map);
  await load(app, maps.other);
  const parts = await app.session.executeAsync(PROFILE_SCRIPT, readFileSync(map.path, "utf8"), map.topics);
  return { moments, parts };
}

const app = await App.start(join(buildDir, "brenlo-desktop"), { config: { mode: "offline", offline: { root_path: root, ignore: [] } } });
try {
  await app.waitForShownWindow(1280, 800);
  await app.inWindow("main");
  await app.session.execute("location.hash = '#/mindmap'");
  await waitFor(() => app.session.execute("return Boolean(document.querySelector('iframe[title=思维导图]'))"), 20000, "the page");
  const large = await measure(app, maps.large);
  const small = await measure(app, maps.small);
  for (const name of ["load", "keystroke"]) {
    console.log(`${name.padEnd(10)} 2,000 topics ${large[name].toFixed(1).padStart(8)} ms   20 topics ${small[name].toFixed(1).padStart(7)} ms   goal ${GOALS[name]} ms`);
  }
  const { moments, parts } = await breakdown(app, maps.large);
  console.log("one load of 2,000 topics, from the address change:");
  for (const [moment, time] of Object.entries(moments).sort(([, a], [, b]) => a - b)) console.log(`  ${moment.padEnd(24)} ${time.toFixed(1).padStart(8)} ms`);
  console.log("its import into the editor, by part (each part's own time):");
  const sorted = Object.entries(parts).filter(([, time]) => time >= 0.5).sort(([, a], [, b]) => b - a);
  for (const [part, time] of sorted) console.log(`  ${part.padEnd(24)} ${time.toFixed(1).padStart(8)} ms`);
  const worst = Math.max(large.load / GOALS.load, large.keystroke / GOALS.keystroke);
  console.log(`ratio ${worst.toFixed(3)}`);
} catch (error) {
  console.error(error);
  process.exitCode = 1;
} finally {
  await app.stop();
  rmSync(root, { recursive: true, force: true });
}
// A web-engine process that outlives the program may hold the driver's output open, which would
// keep this script waiting after its figures are out.
process.exit();
