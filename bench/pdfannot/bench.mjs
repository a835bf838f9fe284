// The annotation window's opening of a large PDF against bare pdf.js in the same engine and window.
//
//   node bench/pdfannot/bench.mjs <build dir>     (under a display; run.sh starts Xvfb)
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { App, waitFor } from "../../e2e/lib/app.mjs";
import { makePdf } from "../../e2e/lib/pdf_fixture.mjs";
import { RemoteDouble } from "../../e2e/lib/remote_double.mjs";

const buildDir = resolve(process.argv[2] || "build");
const PAGES = 500;
const TARGET_BYTES = 20 * 1024 * 1024;
const RUNS = 5;
const PROJECT = "bench";
const LABEL = "pdfannot-7";

const pdf = makePdf({
  pages: PAGES,
  lines: (page) => Array.from({ length: 20 }, (_, line) => `Page ${page}, line ${line + 1}: the quick brown fox jumps over the lazy dog.`),
  padBytes: Math.floor(TARGET_BYTES / PAGES) - 1700,
});
const folder = mkdtempSync("/tmp/brenlo-bench-pdfannot-");
const file = join(folder, "large.pdf");
writeFileSync(file, pdf);

const row = { id: 7, doc_name: "large.pdf", doc_filename: "large.pdf", doc_guid: "", upload_user: "", doc_tags: "", category: "", description: "",
  fileSize: pdf.length, reserve1: null, savetime: 0, is_deleted: 0, savetime2: "" };
const service = await RemoteDouble.start(buildDir, {
  replies: [
    { method: "GET", path: "/api/v1/health", body: { status: "ok" } },
    { method: "POST", path: `/api/v1/projects/${PROJECT}/shared-files/query`, body: { draw: 1, recordsTotal: 1, recordsFiltered: 1, data: [row], error: null } },
    { method: "GET", path: `/api/v1/projects/${PROJECT}/shared-files/document`, body: pdf.toString("latin1"), content_type: "application/pdf" },
    { method: "POST", path: "/dataapi/pdfannot", body: "" },
    { method: "POST", path: "/dataapi/saveannot", body: { code: 200 } },
  ],
});
const app = await App.start(join(buildDir, "brenlo-desktop"), {
  config: { mode: "online", remote: { base_url: service.url, project_id: PROJECT, token: "t", timeout_ms: 60000, verify_tls: true } },
});
const exec = (script, ...args) => app.session.execute(script, ...args);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Where the window's time goes, in ms from the page's start (the click's time is before it): the
// page's own scripts loaded, pdf.js's worker answering, every byte of the document in the page,
// pdf.js holding the document, and the first page drawn (the page's user-timing marks).
const PHASES = `const navigation = performance.getEntriesByType('navigation')[0];
  const mark = (name) => performance.getEntriesByName(name)[0]?.startTime ?? null;
  return {
    started: performance.timeOrigin,
    loaded: navigation?.domContentLoadedEventEnd ?? null,
    workerReady: mark('pdfannot-worker-ready'),
    bytesComplete: mark('pdfannot-bytes-complete'),
    documentOpen: mark('pdfannot-document-open'),
    firstPage: mark('pdfannot-first-page'),
  };`;

async function openWindow() {
  await app.inWindow("main");
  await exec("location.hash = '#/share'");
  await waitFor(() => exec("return Boolean(document.querySelector('.share-annotate'))"), 30000, "the document row");
  const clicked = await exec("const at = performance.timeOrigin + performance.now(); document.querySelector('.share-annotate').click(); return at;");
  await app.inWindow(LABEL);
  await waitFor(() => exec("return performance.getEntriesByName('pdfannot-first-page').length > 0"), 120000, "the first page");
  const phases = await exec(PHASES);
  return { ...phases, creation: phases.started - clicked, fromClick: phases.started - clicked + phases.firstPage };
}

async function closeWindow() {
  // Clicked after the script has answered: the window may be gone by then.
  await exec("setTimeout(() => document.getElementById('win-close').click(), 0)");
  await app.inWindow("main");
  const labels = () => app.session.executeAsync("const done = arguments[0]; window.__BRENLO__.windows.list().then(done, () => done([]))");
  await waitFor(async () => !(await labels()).includes(LABEL), 30000, "the window to close");
}

// Opens a document with pdf.js (`source` as getDocument takes it) and draws its first page as the
// viewer does; answers the document. Run in the page.
const OPEN_AND_DRAW_FIRST_PAGE = `async (source) => {
  const doc = await pdfjsLib.getDocument({ ...source, cMapUrl: './cmaps/', cMapPacked: true, standardFontDataUrl: './standard_fonts/', isEvalSupported: false }).promise;
  const page = await doc.getPage(1);
  const viewport = page.getViewport({ scale: 1.5 });
  const canvas = document.createElement('canvas');
  canvas.width = Math.floor(viewport.width * devicePixelRatio);
  canvas.height = Math.floor(viewport.height * devicePixelRatio);
  await page.render({ canvas, viewport, transform: devicePixelRatio === 1 ? undefined : [devicePixelRatio, 0, 0, devicePixelRatio, 0, 0] }).promise;
  return doc;
}`;

// The floor this engine and shell allow, in a fresh page of the same annotation window: the page
// loads anew (reading no document of its own), then takes the whole document, complete in the
// program by now, the fastest way the shell offers (in shared memory where the program has its page
// extension, else from the program's scheme in one request) and hands it to pdf.js whole, with the
// worker the page started as it loaded. Answers the page load, the way, its time and pdf.js's part.
async function floorFirstPage() {
  const annotationPage = await exec("return location.href");
  const navigation = await openFreshPage();
  const timings = await app.session.executeAsync(`const done = arguments[0];
    const sharedBytes = window.__BRENLO_SHARED_BYTES__;
    const inSharedMemory = () => new Promise((resolve, reject) => {
      sharedBytes.receive = (request, buffer) => buffer ? resolve(new Uint8Array(buffer)) : reject(new Error('not mapped'));
      window.__BRENLO__.invoke('data|send_to_page', { path: '/dataapi/document/7', request: 1 }).catch(reject);
    });
    const inOneRequest = async () => new Uint8Array(await (await fetch('/dataapi/document/7')).arrayBuffer());
    (async () => {
      const started = performance.now();
      const data = await (sharedBytes ? inSharedMemory() : inOneRequest());
      const fetched = performance.now();
      const bytes = data.byteLength;  // pdf.js takes the buffer over
      await (${OPEN_AND_DRAW_FIRST_PAGE})({ data, worker: pdfjsLib.PDFWorker.create({ port: window.__BRENLO_PDF_WORKER__ }) });
      done({ way: sharedBytes ? 'shared memory' : 'one request', bytes, fetch: fetched - started, pdfjs: performance.now() - fetched });
    })().catch((error) => done({ error: String(error) }));`);
  if (timings.error || timings.bytes !== pdf.length) throw new Error(`the floor's page could not open the document: ${JSON.stringify(timings)}`);
  await restoreAnnotationPage(annotationPage);
  return { loaded: navigation, ...timings, total: navigation + timings.fetch + timings.pdfjs };
}

// Loads the annotation page anew in the window without a document of its own (it reads none) and
// answers when it was loaded, in ms from its start.
async function openFreshPage() {
  await exec("location.replace('index.html')");
  await waitFor(() => exec("return location.search === '' && document.readyState === 'complete' && typeof pdfjsLib === 'object'"), 60000, "the fresh page");
  return exec("return performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd");
}

// pdf.js alone on the local file in a fresh page of the annotation window, as the floor's: beside
// pdf.js in the page that has drawn pages before, it shows what a page's first drawing costs.
async function freshBareFirstPage() {
  const annotationPage = await exec("return location.href");
  await openFreshPage();
  const elapsed = await bareFirstPage();
  await restoreAnnotationPage(annotationPage);
  return elapsed;
}

// Brings the annotation page back, so that the window closes as it does for a user.
async function restoreAnnotationPage(address) {
  await exec("location.replace(arguments[0])", address);
  await waitFor(() => exec("return location.href === arguments[0] && performance.getEntriesByName('pdfannot-first-page').length > 0", address), 120000, "the annotation page again");
}

function describePhases({ creation, loaded, workerReady, bytesComplete, documentOpen, firstPage }) {
  const ms = (value) => (value === null || Number.isNaN(value) ? "-" : value.toFixed(0));
  return `window created ${ms(creation)} ms after the click; from its start: page loaded ${ms(loaded)}, worker ready ${ms(workerReady)}, ` +
    `bytes complete ${ms(bytesComplete)}, document open ${ms(documentOpen)}, first page drawn ${ms(firstPage)} ms`;
}

function describeFloor({ loaded, way, fetch, pdfjs, total }) {
  return `page loaded ${loaded.toFixed(0)} ms, the whole document taken (${way}) in ${fetch.toFixed(0)} ms, opened and page 1 drawn in ${pdfjs.toFixed(0)} ms: ${total.toFixed(0)} ms`;
}

// pdf.js alone on the same bytes, read from the local file through a file field of the same page.
async function bareFirstPage() {
  await exec(`const input = document.createElement('input'); input.type = 'file'; input.id = 'bench-file'; document.body.append(input);`);
  const element = await app.session.find("#bench-file");
  await app.session.call("POST", `/element/${element}/value`, { text: file });
  return app.session.executeAsync(`const done = arguments[0];
    (async () => {
      const input = document.getElementById('bench-file');
      const started = performance.now();
      const data = new Uint8Array(await input.files[0].arrayBuffer());
      const doc = await (${OPEN_AND_DRAW_FIRST_PAGE})({ data });
      const elapsed = performance.now() - started;
      input.remove();
      await doc.destroy();
      done(elapsed);
    })().catch((error) => done(String(error)));`);
}

// Scrolls through the document a step every 16 ms, sampling how many pages hold a canvas.
async function scrollThrough() {
  await exec(`const viewer = document.getElementById('viewer');
    window.__scrollMost = 0;
    window.__scrollDone = false;
    let step = 0;
    const steps = 400;
    const tick = () => {
      window.__scrollMost = Math.max(window.__scrollMost, document.querySelectorAll('.page-canvas').length);
      if (step > steps) {
        window.__scrollDone = true;
        return;
      }
      viewer.scrollTop = (viewer.scrollHeight - viewer.clientHeight) * (step / steps);
      step += 1;
      setTimeout(tick, 16);
    };
    tick();`);
  await waitFor(() => exec("return window.__scrollDone"), 120000, "the scroll to end");
  return exec("return window.__scrollMost");
}

try {
  await app.session.call("POST", "/timeouts", { script: 300000 });
  await app.waitForShownWindow(1280, 800, 60000);
  const ours = [];
  const bare = [];
  const floor = [];
  const freshBare = [];
  let mostRendered = 0;
  for (let run = 0; run < RUNS; run += 1) {
    const phases = await openWindow();
    ours.push(phases);
    console.error(`run ${run + 1}: annotation window ${describePhases(phases)}`);
    if (run === 0) mostRendered = await scrollThrough();
    const floorPhases = await floorFirstPage();
    floor.push(floorPhases);
    console.error(`run ${run + 1}: floor ${describeFloor(floorPhases)}`);
    freshBare.push(await freshBareFirstPage());
    console.error(`run ${run + 1}: pdf.js in a fresh page ${freshBare.at(-1)} ms`);
    bare.push(await bareFirstPage());
    console.error(`run ${run + 1}: pdf.js ${bare.at(-1)} ms`);
    await closeWindow();
  }
  const failure = [...bare, ...freshBare].find((value) => typeof value !== "number");
  if (failure) throw new Error(`pdf.js alone failed to open the document: ${failure}`);
  console.log(`document: ${(pdf.length / 1048576).toFixed(1)} MB, ${PAGES} pages`);
  const firstPages = ours.map((phases) => phases.firstPage);
  const medianOf = (name) => median(ours.map((phases) => phases[name] ?? NaN));
  console.log(`first page, annotation window (from the window's start): ${firstPages.map((v) => v.toFixed(0)).join(", ")} ms`);
  console.log(`first page, annotation window (from the click): ${ours.map((phases) => phases.fromClick.toFixed(0)).join(", ")} ms`);
  console.log(`first page, pdf.js on the local file: ${bare.map((v) => v.toFixed(0)).join(", ")} ms`);
  console.log(`first page, pdf.js on the local file in a fresh page: ${freshBare.map((v) => v.toFixed(0)).join(", ")} ms`);
  console.log(`medians: ${describePhases(Object.fromEntries(Object.keys(ours[0]).map((name) => [name, medianOf(name)])))}`);
  console.log(`floor (fresh page, whole document the fastest way, pdf.js on it): ${floor.map((phases) => phases.total.toFixed(0)).join(", ")} ms`);
  const floorMedian = (name) => median(floor.map((phases) => phases[name]));
  const floorMedians = Object.fromEntries(Object.keys(floor[0]).map((name) => [name, floorMedian(name)]));
  console.log(`medians: floor ${describeFloor({ ...floorMedians, way: floor[0].way })}`);
  console.log(`most pages rendered at once while scrolling: ${mostRendered}`);
  console.log(`ratio from the click ${(median(ours.map((phases) => phases.fromClick)) / median(bare)).toFixed(2)}`);
  console.log(`floor ratio ${(floorMedian("total") / median(bare)).toFixed(2)}`);
  console.log(`ratio against pdf.js in a fresh page ${(median(firstPages) / median(freshBare)).toFixed(2)}`);
  console.log(`ratio ${(median(firstPages) / median(bare)).toFixed(2)}`);
} finally {
  await app.stop();
  await service.stop();
  rmSync(folder, { recursive: true, force: true });
}
