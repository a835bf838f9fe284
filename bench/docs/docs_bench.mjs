// Times, inside the real window with performance.now(), how long the documents page takes to
// show a note in each view and how long one keystroke takes in the source and WYSIWYG editors,
// on a 1 MB note (20,000 lines) and on a 10 KB note of the same kind. Each figure is the median
// of several runs. Opening is timed to two points (see OPEN_SCRIPT): the first screen (the view
// shows the note's title and the page answers input) and the whole note (no part of the view is
// still preparing it, and its last line can be scrolled to).
// Each keystroke is also timed in the bare editor on the same text (see bare_editors.mjs), the
// library as it comes: what the page adds is the difference. The source editor's key is timed
// once more in CodeMirror set up as the page sets it up, and nothing else of the page: the time
// its language, highlighting and line numbers take, apart from the page's. The bare WYSIWYG
// editor leaves a typed character to the engine's own editing command, which the page's editor
// skips (it inserts plain typing itself), so the page can come in below it.
// Each keystroke figure is followed by its parts (see KEY_SCRIPT), to show where the time goes.
// Keys are typed at the note's start, in the note as opened (the view done preparing it, not
// scrolled) and once more, in figures marked "read", after the editor has been scrolled to its
// end and back (see READ_THROUGH_SCRIPT), the page's editors and the bare ones alike: a user who
// has read a note through before typing, whose source editor then holds the whole note parsed.
// The keys after a pause are timed too (see PAUSE_KEY_SCRIPT): what the page does once typing
// stops (taking the text, the outline) must not hold up a key typed while it runs.
// A key counts until the frame showing it has been drawn. Both are timed once more with nothing
// typed, to show the engine's own share: the wait for its next frame, and how late its first frame
// after an idle spell is drawn, which no page can shorten.
// Goals on the 1 MB note: the whole note open in the source view within 1 s, a keystroke in the
// source editor within 16 ms and in the WYSIWYG editor within 50 ms, a key after a pause being a
// keystroke too; a line tells the worst figure over its goal (below 1 meets every goal). In every
// view the 1 MB note's first screen must come within 10 times the 10 KB note's and its whole note
// within 25 times: the last line then tells the worst of those ratios over its limit (below 1
// meets them all). A second argument, "open", "keystroke" or "pause", takes only those figures
// (opening a long note in every view takes minutes on a busy machine). The argument "set-up"
// (never taken by default) weighs each feature of the source editor's set-up instead: a key on
// the 1 MB note in CodeMirror with the set-up, and without each feature in turn; its last line is
// then the set-up's key over the bare one.
//
// Where the seconds went in the read and split views, which showed the whole note at once:
// marks with performance.now() around each stage of opening the 1 MB note in the read view (the
// machine busy with other work, so each stage as a range over runs). Reading the note 0.1-0.5 s,
// parsing it with markdown-it 0.2-1.8 s, rendering its HTML 0.04 s (0.6 s while the formulas were
// typeset for the first time), the engine's parse of the 4.3 MB of HTML into 107,000 elements
// (82,000 of them KaTeX's) 0.3-0.6 s, then the engine's styling of them 8-13 s and their layout
// 3-5 s: drawing the first frame took 20 ms. The same elements styled without the typography
// classes took 4-5 s, without KaTeX's elements 1-4 s: the engine pays for each element in the
// document, most of it in styling, before any layout. Once shown, the page took the loading
// notice out of the page, after the view: the engine then styled the whole view again, 9-10 s
// more (ours, and gone: the notice is hidden instead). Typing in the split view rendered and
// styled the whole note again at each pause (13-15 s of a frozen page). Now the rendered view
// holds only the slices near what it shows (see ui/src/markdown/slicedNoteView.ts): the first
// screen is parsed from the note's first 16 KB, the whole note is parsed in the next task
// (0.2-0.3 s), the rest of its HTML is rendered in turns of 12 ms, and a slice is styled and laid
// out when it comes near view; a pause in the split view's typing costs its parse and the slices
// that changed.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import esbuild from "../../ui/node_modules/esbuild/lib/main.js";
import { App } from "../../e2e/lib/app.mjs";
import { lastLineOf, makeNote } from "./make_note.mjs";

const buildDir = resolve(process.argv[2] || "build");
const TAKEN = process.argv[3] ? [process.argv[3]] : ["open", "keystroke", "pause"];
const RUNS = 5;
// Rounds over the set-up's variants: each round takes every variant once, so that what the
// machine does meanwhile falls on all of them alike.
const SET_UP_ROUNDS = 3;
const KEYSTROKES = 15;
// The pauses before the keys of PAUSE_KEY_SCRIPT, in steps shorter than the work they are to
// catch: a user who stops for a moment and types on.
const PAUSES_MS = Array.from({ length: 13 }, (_, step) => 300 + 100 * step);
const VIEWS = ["source", "wysiwyg", "split", "read"];
const GOALS = { "open source whole": 1000, "keystroke source": 16, "keystroke wysiwyg": 50, "pause key source": 16, "pause key wysiwyg": 50 };

// How many times the 10 KB note's time the 1 MB note's may take: to the first screen, to the whole note.
const OPEN_LIMITS = { first: 10, whole: 25 };

const root = mkdtempSync("/tmp/brenlo-bench-docs-");
const notes = {
  large: { path: join(root, "large.md"), title: "Large note", last: lastLineOf("Large note") },
  small: { path: join(root, "small.md"), title: "Small note", last: lastLineOf("Small note") },
  other: { path: join(root, "other.md"), title: "Other note", last: "Other note" },
};
writeFileSync(notes.large.path, makeNote(notes.large.title, 1024 * 1024));
writeFileSync(notes.small.path, makeNote(notes.small.title, 10 * 1024));
writeFileSync(notes.other.path, "# Other note\n");

const route = (note) => `#/docs?${new URLSearchParams({ file: note.path, src: "local" })}`;

// In the page: scrollerOf(element) answers the element's nearest scrolling ancestor, or null.
const SCROLLER_OF = `const scrollerOf = (element) => {
    for (let at = element; at !== null; at = at.parentElement) {
      if (/auto|scroll/.test(getComputedStyle(at).overflowY) && at.scrollHeight > at.clientHeight) return at;
    }
    return null;
  };`;

// In the page: from the location change until the view's first screen and until the whole note,
// answered as {first, whole}. First screen: every part of the view shows the note's title, and the
// page answers: the time is taken by a task queued from the animation frame that first showed the
// title, which runs only once whatever the page does next lets it, as a key typed then would.
// Whole note: no container of the page is busy (a view that prepares the rest of the note after
// its first screen marks its scrolling container aria-busy="true" until find, the outline, scroll
// sync and printing can see all of it), and every part, scrolled to its end, shows the last line.
// Without `toLastLine` the whole note is only the first: the view is left at the note's start, as
// a user who opens a note and types finds it.
const OPEN_SCRIPT = `
  const [hash, title, lastLine, view, toLastLine, done] = arguments;
  const PARTS = { source: ["source"], wysiwyg: ["wysiwyg"], split: ["source", "rendered"], read: ["rendered"] };
  const TITLES = { source: ".cm-content .cm-line", wysiwyg: ".wysiwyg-surface h1", rendered: ".markdown-preview h1" };
  const ROOTS = { source: ".cm-content", wysiwyg: ".wysiwyg-surface", rendered: ".markdown-preview" };
  const titled = (part) => document.querySelector(TITLES[part])?.textContent.includes(title) ?? false;
  ${SCROLLER_OF}
  const busy = () => document.querySelector('[data-testid="docs-page"] [aria-busy="true"]') !== null;
  const lastLineShown = (part) => {
    const root = document.querySelector(ROOTS[part]);
    if (root === null) return false;
    const scroller = scrollerOf(root);
    if (scroller !== null) scroller.scrollTop = scroller.scrollHeight;
    return root.textContent.includes(lastLine);
  };
  const started = performance.now();
  let first = null;
  location.hash = hash;
  const poll = () => {
    if (first === null) {
      if (!PARTS[view].every(titled)) return requestAnimationFrame(poll);
      return setTimeout(() => {
        first = performance.now() - started;
        requestAnimationFrame(poll);
      }, 0);
    }
    if (!busy() && (!toLastLine || PARTS[view].every(lastLineShown))) return done({ first, whole: performance.now() - started });
    requestAnimationFrame(poll);
  };
  requestAnimationFrame(poll);`;

// In the page: drawnFrame() answers when the next frame began and when it had been drawn.
const DRAWN_FRAME = `const drawnFrame = () => new Promise((resolve) => requestAnimationFrame(() => {
    const begun = performance.now();
    setTimeout(() => resolve({ begun, drawn: performance.now() }), 0);
  }));`;

// In the page: one character typed into the focused editor, until the frame after it has been
// drawn (a task queued from the frame's animation callback runs once the engine has laid out and
// painted that frame: what the user sees the key in). Each key is also split in four: the engine's
// own editing (inserting the character, with the layout it needs; for an editor that takes the
// typing itself, its whole transaction), the editor taking the change (its mutation observer and
// everything the change sets off, in the microtasks right after), the wait for the next frame to
// begin (work put off to it, and the wait for it), and the frame's drawing. With no selector
// nothing is typed: what is left is the engine's own wait for its next frame and drawing it.
const KEY_SCRIPT = `
  const [selector, count, done] = arguments;
  const editor = selector === null ? null : document.querySelector(selector);
  editor?.focus();
  const type = () => editor && document.execCommand("insertText", false, "x");
  const keys = [];
  ${DRAWN_FRAME}
  (async () => {
    await drawnFrame();
    for (let i = 0; i < count; i++) {
      const started = performance.now();
      type();
      const edited = performance.now();
      await Promise.resolve();
      const taken = performance.now();
      const { begun, drawn } = await drawnFrame();
      keys.push({ total: drawn - started, engine: edited - started, editor: taken - edited, frame: begun - taken, drawing: drawn - begun });
      // Work the page defers past the key (a deferred render) must not land in the next figure.
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    done(keys);
  })();`;

// In the page: the editor whose editable element `selector` names is read through, as a user
// reads a note before typing at its top: scrolled to its end until the last screen has been drawn
// (with `highlighted`, with the highlighting of its last heading, which needs the text parsed up
// to there), then back to its start.
const READ_THROUGH_SCRIPT = `
  const [selector, lastLine, highlighted, done] = arguments;
  ${SCROLLER_OF}
  const root = document.querySelector(selector);
  const scroller = scrollerOf(root);
  const lastHeadingHighlighted = () => {
    const headings = [...root.querySelectorAll(".cm-line")].filter((line) => line.textContent.startsWith("## "));
    return headings.length > 0 && headings[headings.length - 1].firstElementChild !== null;
  };
  const poll = () => {
    scroller.scrollTop = scroller.scrollHeight;
    if (!root.textContent.includes(lastLine) || (highlighted && !lastHeadingHighlighted())) return requestAnimationFrame(poll);
    scroller.scrollTop = 0;
    requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
  };
  requestAnimationFrame(poll);`;

// In the page: after one key, a key after each pause, each timed from when it is due (the end of
// its pause) until the frame after it has been drawn. A key due while the page's thread is busy
// with work that the pause set off waits for it, as a key a user types then waits in the queue; a
// timer fires late in the same way, so the wait counts in the figure. With no selector nothing is
// typed: what is left is how late the engine's first frame after an idle spell is drawn.
const PAUSE_KEY_SCRIPT = `
  const [selector, pauses, done] = arguments;
  const editor = selector === null ? null : document.querySelector(selector);
  editor?.focus();
  ${DRAWN_FRAME}
  const type = () => editor && document.execCommand("insertText", false, "x");
  (async () => {
    await drawnFrame();
    type();
    await drawnFrame();
    const keys = [];
    for (const pause of pauses) {
      const due = performance.now() + pause;
      await new Promise((resolve) => setTimeout(resolve, pause));
      const started = performance.now();
      type();
      const { drawn } = await drawnFrame();
      keys.push({ pause, total: drawn - due, waited: started - due });
    }
    done(keys);
  })();`;

// The WYSIWYG view on the 1 MB note, profiled in the real engine with performance.now() marks
// around each stage (a busy shared machine): it took 12-16 s to show anything. markdown-it 0.7-1.5 s;
// the Markdown extension's HTML handling 1-2.5 s (the whole note's HTML was parsed three times:
// its code-block hook writes all of it out and reads it back, and it is written out once more to
// be handed over); ProseMirror's parse 0.5-1.2 s; the editor's DOM about 1 s; the engine's style
// and layout of the editor's 46,000 elements 7-11 s (still 2.7 s with no style sheet at all). Ours
// and gone: the extra HTML passes (one DOM parse per slice now), and a typography rule
// (`blockquote p:last-of-type`) that made every block appended to a long note restyle all blocks
// before it. The view then showed the note's first 12 KB at once and read the rest in slices of
// about 100 ms each (aria-busy meanwhile), the whole note in 15-29 s (42-48 times the 10 KB note's).
// A second profile of that, replaying the note's 10,900 top-level blocks into the editor 200 at a
// time, the time of each transaction split by wrapping the plugins' state functions and the
// geometry calls the editor makes while it updates (they force the engine's style and layout):
// plugins 2.7-5.4 s, the editor's DOM 3.5-4.4 s, style and layout 9.5-12.5 s, the frames between
// 1.8-2.6 s. Style and layout cost the same per block wherever it was appended (about 1 ms a
// block, 40-130 us an element; the same HTML in a plain element of the page 35-80 us an element),
// so they can only be cut by laying out fewer elements. Ours, and quadratic: the formula and code
// colour plugins looked up each appended block from the start of the document (a transaction of
// 2,700 blocks into a 10,000-block note: 1.7 s), and so did a check of each block's depth (0.75 s).
// Now blocks read after the first screen are drawn as empty boxes of their estimated height until
// they come within a view's height of the part shown (see ui/src/pages/docs/wysiwygSource/farBlocks.ts): the
// 1 MB note's editor holds 11,700 elements instead of 52,000. The plugins look up each stretch of
// changed blocks once. Each transaction still costs ProseMirror a pass over all top-level blocks
// (50-150 ms on the full note), so the slices read are appended together, a few hundred KB at a
// time: reading the rest 1.4-3.3 s in about 30 turns of up to 100 ms, five appends of 0.1-0.8 s,
// the whole note in 3.6 s (16.6 times the 10 KB note's) where it took 29 s in the same hour.
//
// A key in the WYSIWYG view on the 1 MB note, profiled in the real engine with performance.now()
// around each plugin's hooks, the view's update and the frame after the key (medians of 15 keys,
// the machine loaded 15-25 on 8 cores, so each figure as a range over runs). Each of the note's
// 1,723 formulas was an element watched by one IntersectionObserver, whose targets the engine
// checks on every frame it draws; formulas are now drawn by a pass over the top-level blocks near
// view (after the editor's updates and on scrolling, at most once a frame), and no longer watched:
// over six runs taken in turns, the key went from 1.65 times the bare editor's (median of the runs'
// ratios; 144-693 ms) to 0.97 times (83-394 ms). Of the rest, the editor's plugins take 2-20 ms of
// a key (the previews' and code colours' decoration sets are mapped and only the blocks a change
// touched worked out again, the table and link plugins look at the changed parts only), the view's
// update with its layout 30-120 ms, as long as the bare editor's reading and update of the same
// key; a key changes one text node of the page and nothing else. The frame after the key is the
// engine's: 45-200 ms here against 10-37 ms for the bare editor, with its layout already done in
// the key (the forced layout right after it is under 1 ms) and no script running in it; hiding the
// note's tables, task lists or code blocks in turn, or giving the view its own compositing layer,
// left it where it was.
// Typed in the note as opened (not scrolled, the rest read in), a key then took 0.6-0.8 s, nearly
// all of it in the frame after it, with no script running there and the layout already done; once
// the editor had been scrolled to its end and back, 44 ms. Hiding the boxes, text put into them,
// scrolling part of the way and back left it there; drawing one block near the end shortened it
// the more the nearer to the end, and drawing the last block alone took the frame to 8-13 ms.
// Sampled in the engine's process during that frame: its work after an edit (the editing state it
// gathers for the input method, text attributes included) spent the time in loops counting and
// indexing the editor's top-level elements (9,200 of them, 9,000 boxes), one count per step of
// a walk over them, as long as the editor ended in a box. The last block is now drawn as it is
// from the first frame on, and again whenever an edit leaves a box last: the frame after a key
// went from 730 ms to 15 ms (medians of 15 keys), the key from 755 ms against the bare editor's
// 127 ms to 164 ms against 84 ms, and read through from 122 ms against 144 ms to 50 ms against
// 76 ms (one run each, the machine busy).
//
// A key in the source view on the 1 MB note, profiled in the real engine by timing the editor's
// update, each of its plugins and update listeners, and the transaction's new state apart (the
// machine quiet, then loaded 7-11 on 8 cores). As opened, the page's key is CodeMirror's with the
// page's set-up (21 against 20 ms quiet; 16 ms bare): the page's own listener marks the note
// edited and re-arms a timer, its plugins take under 1 ms, and no task of the page runs between
// a key and its frame but a parse slice of under 1 ms. Read through, the editor holds the whole
// note parsed, and each key's transaction reparses it: the Markdown parser reuses the unchanged
// blocks of the old tree, but walks them all (6-10 ms in node for this note, wherever the change
// is; in the engine 2-5 ms in its middle and 10-19 ms at its start, against 3-4 ms as opened).
// That is the language's own cost and CodeMirror with the set-up pays it alike (29 against the
// page's 25 ms quiet). The parse is now cut back to 100,000 characters past the view once the
// view has left its end 200,000 behind (see ui/src/pages/docs/parseAhead.ts): read through, the
// key went from 25 ms against 14 ms bare to 14-15 ms against 14 ms.
// As opened, the page's key still came at 19-31 ms over runs against 14-16 ms for CodeMirror with
// the set-up. Timing the frames after the note opened, nothing typed: after the first few, every
// frame took 30-40 ms for another half second, the page's thread idle; a sample of the engine's
// process then found its software rasteriser's threads busy. Hiding the outline took that away:
// its rows were painted on its scrolling box's content, 47,600 px tall for the note's 1,700
// headings, and the engine painted that surface whole. The rows now sit on a layer of their own
// (see ui/src/components/rowWindow.tsx). Since, over five runs on a quiet machine, the key as
// opened came at 0.93-1.13 times the bare editor's (14-17 ms), one run at 1.33, and read through
// at 0.93-1.07 times.

const here = dirname(fileURLToPath(import.meta.url));

/** The bare editors as one script that sets `window.bareEditors` to the module's exports. */
async function bareEditorsScript() {
  const result = await esbuild.build({
    entryPoints: [join(here, "bare_editors.mjs")],
    bundle: true,
    format: "iife",
    globalName: "bareEditors",
    write: false,
    nodePaths: [join(here, "../../ui/node_modules")],
    loader: { ".css": "empty" },
    logLevel: "warning",
  });
  return `${result.outputFiles[0].text}\nwindow.bareEditors = bareEditors;`;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const KEY_PARTS = ["engine", "editor", "frame", "drawing"];

const partsText = (medians) => `${KEY_PARTS.map((name) => medians[name].toFixed(1)).join(" / ")} ms`;

/** The median of each measure over the keys timed by KEY_SCRIPT. */
const keyMedians = (keys) => Object.fromEntries(["total", ...KEY_PARTS].map((name) => [name, median(keys.map((key) => key[name]))]));

async function setView(app, view) {
  await app.session.execute(`document.querySelector('[data-mode="' + arguments[0] + '"]').click()`, view);
}

/** Opens the note in the view (its page set to it) until the whole note: {first, whole} (see OPEN_SCRIPT). */
const openNote = (app, note, view) => app.session.executeAsync(OPEN_SCRIPT, route(note), note.title, note.last, view, true);

/** Opens the note in the view until the view is done preparing it, left at its start as a user finds it. */
const openNoteAtStart = (app, note, view) => app.session.executeAsync(OPEN_SCRIPT, route(note), note.title, note.last, view, false);

/** The median times to the note's first screen and to the whole note in the view, each opened from another note. */
async function openTimes(app, note, view) {
  const times = [];
  for (let run = 0; run < RUNS; run++) {
    await openNote(app, notes.other, view);
    times.push(await openNote(app, note, view));
  }
  return { first: median(times.map((time) => time.first)), whole: median(times.map((time) => time.whole)) };
}

// In the page: leaves a note with unsaved typing for the other note, answering "don't save".
const DISCARD_SCRIPT = `
  const [hash, title, done] = arguments;
  location.hash = hash;
  const poll = () => {
    document.querySelector("[data-answer=discard]")?.click();
    const name = document.querySelector("[data-testid=doc-name]");
    return name && name.textContent === "other.md" && document.body.textContent.includes(title) ? done(true) : requestAnimationFrame(poll);
  };
  requestAnimationFrame(poll);`;

const EDITABLE = { source: ".cm-content", wysiwyg: ".wysiwyg-surface" };

/** Reads the editor through (READ_THROUGH_SCRIPT); `highlighted` for a source editor with its language. */
const readThrough = (app, selector, note, highlighted) => app.session.executeAsync(READ_THROUGH_SCRIPT, selector, note.last, highlighted);

/** The median key in the view on the note as opened, or after reading it through (`readFirst`). */
async function keystrokeTime(app, note, view, readFirst) {
  await openNoteAtStart(app, note, view);
  if (readFirst) await readThrough(app, EDITABLE[view], note, view === "source");
  const keys = await app.session.executeAsync(KEY_SCRIPT, EDITABLE[view], KEYSTROKES);
  await app.session.executeAsync(DISCARD_SCRIPT, route(notes.other), notes.other.title);
  return keyMedians(keys);
}

/** The slowest key after a pause in `view` on the note (PAUSE_KEY_SCRIPT): {pause, total, waited}. */
async function slowestPauseKey(app, note, view) {
  await openNoteAtStart(app, note, view);
  const keys = await app.session.executeAsync(PAUSE_KEY_SCRIPT, EDITABLE[view], PAUSES_MS);
  await app.session.executeAsync(DISCARD_SCRIPT, route(notes.other), notes.other.title);
  return slowestOf(keys);
}

/** The key of PAUSE_KEY_SCRIPT that took longest. */
const slowestOf = (keys) => keys.reduce((slowest, key) => (key.total > slowest.total ? key : slowest));

/** How the slowest key after a pause went: after which pause, and how long it waited to start. */
const pauseKeyText = (key) => `after ${key.pause} ms, waited ${key.waited.toFixed(1)} ms`;

// One keystroke timed as in the page, in a bare editor over the note's text laid over the page,
// as mounted or after reading it through (`readFirst`).
async function bareKeystrokeTime(app, note, kind, readFirst = false) {
  const selector = await app.session.execute(`return window.bareEditors.mount(arguments[0], arguments[1]);`, kind, readFileSync(note.path, "utf8"));
  if (readFirst) await readThrough(app, selector, note, kind === "source set-up");
  const keys = await app.session.executeAsync(KEY_SCRIPT, selector, KEYSTROKES);
  await app.session.execute(`window.bareEditors.unmount();`);
  return keyMedians(keys);
}

/**
 * The median key on the 1 MB note in bare CodeMirror, with the source editor's set-up, and with
 * the set-up without each of its features, by variant (see bare_editors.mjs).
 */
async function setUpKeys(app) {
  const names = await app.session.execute(`return window.bareEditors.sourceFeatureNames;`);
  const kinds = ["source", "source set-up", ...names.map((name) => `source set-up without ${name}`)];
  const totals = Object.fromEntries(kinds.map((kind) => [kind, []]));
  for (let round = 0; round < SET_UP_ROUNDS; round++) {
    for (const kind of kinds) totals[kind].push((await bareKeystrokeTime(app, notes.large, kind)).total);
  }
  return { names, keys: Object.fromEntries(kinds.map((kind) => [kind, median(totals[kind])])) };
}

function printSetUpKeys({ names, keys }) {
  const setUp = keys["source set-up"];
  console.log(`a key on the 1 MB note: bare CodeMirror ${keys.source.toFixed(1)} ms, with the source editor's set-up ${setUp.toFixed(1)} ms`);
  for (const name of names) {
    const without = keys[`source set-up without ${name}`];
    console.log(`    without ${name.padEnd(18)} ${without.toFixed(1).padStart(7)} ms   the feature costs ${(setUp - without).toFixed(1).padStart(6)} ms`);
  }
  console.log(`ratio ${(setUp / keys.source).toFixed(3)}`);
}

const bareScript = await bareEditorsScript();
const app = await App.start(join(buildDir, "brenlo-desktop"), { config: { mode: "offline", offline: { root_path: root, ignore: [] } } });
try {
  await app.waitForShownWindow(1280, 800);
  await app.inWindow("main");
  await app.session.call("POST", "/timeouts", { script: 300000 });
  await openNote(app, notes.other, "wysiwyg");
  await app.session.execute(bareScript);
  const figures = {};
  // The keystroke figures' parts, by figure name.
  const breakdowns = {};
  // The slowest keys after a pause, by figure name.
  const pauseKeys = {};
  // The same timings with nothing typed, on the one-line note the page is left on: the engine's own
  // part of each figure.
  const engineAlone = [];
  const addKeyFigure = (name, large, small) => {
    figures[name] = { large: large.total, small: small.total };
    breakdowns[name] = { large, small };
  };
  for (const view of TAKEN.includes("open") ? VIEWS : []) {
    await setView(app, view);
    const [large, small] = [await openTimes(app, notes.large, view), await openTimes(app, notes.small, view)];
    for (const stage of Object.keys(OPEN_LIMITS)) figures[`open ${view} ${stage}`] = { large: large[stage], small: small[stage] };
  }
  for (const view of TAKEN.includes("keystroke") ? ["source", "wysiwyg"] : []) {
    await setView(app, view);
    for (const readFirst of [false, true]) {
      const read = readFirst ? " read" : "";
      const bareKinds = view === "source" ? ["source", "source set-up"] : [view];
      addKeyFigure(`keystroke ${view}${read}`, await keystrokeTime(app, notes.large, view, readFirst), await keystrokeTime(app, notes.small, view, readFirst));
      for (const kind of bareKinds) {
        addKeyFigure(`  bare ${kind}${read}`, await bareKeystrokeTime(app, notes.large, kind, readFirst), await bareKeystrokeTime(app, notes.small, kind, readFirst));
      }
    }
  }
  if (TAKEN.includes("keystroke")) {
    const wait = keyMedians(await app.session.executeAsync(KEY_SCRIPT, null, KEYSTROKES)).total;
    engineAlone.push(`a key's wait for the next frame to be drawn ${wait.toFixed(1)} ms (median)`);
  }
  for (const view of TAKEN.includes("pause") ? ["source", "wysiwyg"] : []) {
    await setView(app, view);
    const name = `pause key ${view}`;
    const [large, small] = [await slowestPauseKey(app, notes.large, view), await slowestPauseKey(app, notes.small, view)];
    figures[name] = { large: large.total, small: small.total };
    pauseKeys[name] = { large, small };
  }
  if (TAKEN.includes("pause")) {
    const slowest = slowestOf(await app.session.executeAsync(PAUSE_KEY_SCRIPT, null, PAUSES_MS));
    engineAlone.push(`the first frame drawn after the same pauses, slowest ${slowest.total.toFixed(1)} ms (${pauseKeyText(slowest)})`);
  }
  if (TAKEN.includes("set-up")) printSetUpKeys(await setUpKeys(app));
  for (const [name, { large, small }] of Object.entries(figures)) {
    console.log(`${name.padEnd(20)} 1 MB ${large.toFixed(1).padStart(8)} ms   10 KB ${small.toFixed(1).padStart(7)} ms   ratio ${(large / small).toFixed(2)}`);
    const parts = breakdowns[name];
    if (parts) console.log(`    ${KEY_PARTS.join(" / ")}: 1 MB ${partsText(parts.large)}   10 KB ${partsText(parts.small)}`);
    const slowest = pauseKeys[name];
    if (slowest) console.log(`    slowest key: 1 MB ${pauseKeyText(slowest.large)}   10 KB ${pauseKeyText(slowest.small)}`);
  }
  for (const line of engineAlone) console.log(`the engine alone, nothing typed: ${line}`);
  for (const view of TAKEN.includes("keystroke") ? ["source", "wysiwyg"] : []) {
    const overBare = (read) => (figures[`keystroke ${view}${read}`].large / figures[`  bare ${view}${read}`].large).toFixed(2);
    console.log(`a key in ${view} on the 1 MB note over the bare editor's: as opened ${overBare("")}, read through ${overBare(" read")}`);
  }
  const overGoals = Object.entries(GOALS).filter(([name]) => name in figures).map(([name, goal]) => figures[name].large / goal);
  if (overGoals.length > 0) {
    console.log(`goals: open source (whole note) <= 1000 ms, a key in source <= 16 ms, in wysiwyg <= 50 ms, also after a pause (1 MB note); worst figure over its goal:`);
    console.log(`ratio ${Math.max(...overGoals).toFixed(3)}`);
  }
  if (TAKEN.includes("open")) {
    const overLimits = VIEWS.flatMap((view) =>
      Object.entries(OPEN_LIMITS).map(([stage, limit]) => {
        const { large, small } = figures[`open ${view} ${stage}`];
        return large / small / limit;
      }));
    console.log(`open, the 1 MB note over the 10 KB note: first screen within ${OPEN_LIMITS.first}x, whole note within ${OPEN_LIMITS.whole}x, in every view; worst over its limit:`);
    console.log(`ratio ${Math.max(...overLimits).toFixed(3)}`);
  }
} finally {
  await app.stop();
  rmSync(root, { recursive: true, force: true });
}
