// Opens notes of a vault one after the other in the main window, as a user reading through a
// vault does, each in the WYSIWYG view until it is drawn whole, and reads the resident memory of
// the main page's web process from /proc after 30 notes, after 300 and after a minute at rest
// (no input at all meanwhile). What a note leaves behind once another is open adds up over the
// 270 notes between the first two figures. The last line is the memory after 300 over that after
// 30: 1 is flat.
import { readdirSync, readFileSync } from "node:fs";
import { join, relative, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { App } from "../../e2e/lib/app.mjs";
import { docsRoute, setView } from "../../e2e/lib/docs_page.mjs";
import { webProcesses } from "../../e2e/lib/web_processes.mjs";

const buildDir = resolve(process.argv[2] || "build");
const vault = resolve(process.argv[3]);
const FIRST = 30;
const ALL = 300;
const REST_MS = 60000;

function notesOf(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return notesOf(path);
    return entry.name.endsWith(".md") ? [path] : [];
  }).sort();
}

const residentMiB = (pid) => Number(readFileSync(`/proc/${pid}/status`, "utf8").match(/^VmRSS:\s+(\d+) kB/m)[1]) / 1024;

// In the page: sets the location to the note and waits, on the page's own changes, until its name
// shows and its WYSIWYG view is no longer busy reading it in.
const OPEN_SCRIPT = `
  const [route, name, done] = arguments;
  const drawn = () => document.querySelector('[data-testid="doc-name"]')?.textContent === name
    && document.querySelector('[data-view="wysiwyg"] .wysiwyg-surface') !== null
    && document.querySelector('[data-view="wysiwyg"][aria-busy="true"], [data-view="wysiwyg"] [aria-busy="true"]') === null;
  const observer = new MutationObserver(() => {
    if (!drawn()) return;
    observer.disconnect();
    requestAnimationFrame(() => done(true));
  });
  observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  location.hash = route;`;

const notes = notesOf(vault);
if (notes.length < ALL) throw new Error(`the vault holds ${notes.length} notes, fewer than ${ALL}`);
const app = await App.start(join(buildDir, "brenlo-desktop"), { config: { mode: "offline", offline: { root_path: vault, ignore: [] } } });
try {
  await app.waitForSplashClosed();
  await app.session.execute(`location.hash = arguments[0]`, docsRoute(notes[0]));
  await setView(app, "wysiwyg");
  // The main window's page: of the program's web processes (the splash's has ended), the largest.
  const pages = webProcesses(app);
  const page = pages.reduce((largest, pid) => (residentMiB(pid) > residentMiB(largest) ? pid : largest));
  console.log(`web processes ${pages.join(" ")}; the main page's is ${page}; at start ${residentMiB(page).toFixed(0)} MiB`);
  const figures = {};
  const started = Date.now();
  for (let index = 1; index <= ALL; index++) {
    const note = notes[index];
    await app.session.executeAsync(OPEN_SCRIPT, docsRoute(note), note.split("/").pop());
    if (index === FIRST || index === ALL) {
      figures[index] = residentMiB(page);
      console.log(`after ${index} notes (${relative(vault, note)}, ${((Date.now() - started) / 1000).toFixed(0)} s): ${figures[index].toFixed(0)} MiB`);
    }
  }
  await sleep(REST_MS);
  console.log(`after a minute at rest: ${residentMiB(page).toFixed(0)} MiB`);
  console.log(`growth from ${FIRST} to ${ALL} notes: ${(figures[ALL] - figures[FIRST]).toFixed(0)} MiB`);
  console.log(`ratio ${(figures[ALL] / figures[FIRST]).toFixed(2)}`);
} finally {
  await app.stop();
}
