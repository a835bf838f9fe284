// Times, inside the real window with performance.now(), how long the mind-map page takes from
// the address naming a map until the editor frame has drawn every topic of it, and how long one
// keystroke takes from the key to the topic showing the new text, on a map of 2,000 topics and on
// one of 20. Each figure is the median of several runs. The last line is the worse of the two
// figures on the large map over its goal (load 1.5 s, keystroke 50 ms); below 1 meets both.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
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

const route = (map) => `#/mindmap?${new URLSearchParams({ file: map.path })}`;

// In the page: from the address change until the frame's editor has drawn `topics` topics of
// this map and the page no longer covers it.
const LOAD_SCRIPT = `
  const [hash, topics, done] = arguments;
  const drawn = () => {
    if (document.querySelector("[data-testid=mindmap-cover]")) return false;
    const editor = document.querySelector("iframe[title=思维导图]")?.contentWindow?.__kmEditor;
    if (!editor) return false;
    let count = 0;
    editor.minder.getRoot().preTraverse((node) => { if (node.getRenderContainer().node.isConnected) count++; });
    return count === topics;
  };
  const started = performance.now();
  location.hash = hash;
  const poll = () => (drawn() ? done(performance.now() - started) : requestAnimationFrame(poll));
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

async function load(app, map) {
  return app.session.executeAsync(LOAD_SCRIPT, route(map), map.topics);
}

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
  const worst = Math.max(large.load / GOALS.load, large.keystroke / GOALS.keystroke);
  console.log(`ratio ${worst.toFixed(3)}`);
} finally {
  await app.stop();
  rmSync(root, { recursive: true, force: true });
}
