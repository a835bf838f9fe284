#!/usr/bin/env node
// The end-to-end suite: drives the real brenlo-desktop through WebKitWebDriver. The test files
// are independent of each other, so they run side by side in workers, each worker with an X
// display of its own (an Xvfb it starts), each file in a process of its own. A worker takes the
// next file when its current one ends, the files known to take longest first (the times of the
// build's last whole run, kept in the build folder, else those kept in e2e/file-times.json;
// files without a time go first, largest first).
// What a file printed is shown together once it has ended, with its time.
//
// Each test file starts the program once, in a fresh home, and runs its tests against it in
// order. A file that sets `windowManager` runs with a window manager on the display (started
// before the program, ended after it); the others see the bare display. A file's `after` runs
// once its tests are done. A file that sets `edition: "llm"` runs against brenlo-desktop-llm,
// the others against the shipped brenlo-desktop. A file whose tests share its program may set
// `beforeEach(app, context)`: it runs before each test and brings the program back to the state
// every test of the file starts from, so that a test which fails halfway fails alone; when it
// fails, so does the test.
//
//   node e2e/run.mjs <build dir> [name filter]
// BRENLO_E2E_WORKERS sets the number of workers (by default one per processor the run may use).
// Ends with the line "<n> passed, <m> failed".
import { spawn } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { availableParallelism, tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { App } from "./lib/app.mjs";
import { startWindowManager, stopWindowManager } from "./lib/window_manager.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));
const BINARIES = { full: "brenlo-desktop", llm: "brenlo-desktop-llm" };
const SCREEN = "1280x800x24";
const CLOSING_LINE = /^(\d+) passed, (\d+) failed$/;

// What the current window showed when a test failed: its address, the start of its text, and a
// screenshot kept on disk, so a failure in CI can be told from a slow page or a stuck one.
async function failureReport(app, title) {
  if (!app) return "    (the program did not run)";
  try {
    const { url, text } = await app.session.execute("return { url: location.href, text: document.body ? document.body.innerText : '' }");
    const folder = join(tmpdir(), "brenlo-e2e-failures");
    mkdirSync(folder, { recursive: true });
    const shot = join(folder, `${Date.now()}-${title.replace(/[^\p{L}\p{N}]+/gu, "-").slice(0, 80)}.png`);
    writeFileSync(shot, Buffer.from(await app.session.screenshot(), "base64"));
    return `    window: ${url}\n    text: ${JSON.stringify(text.slice(0, 600))}\n    screenshot: ${shot}`;
  } catch (error) {
    // The session is gone with the program: what the program and the driver printed last tells why.
    const running = app.programPid() !== null;
    const printed = app.driver.log().trim().split("\n").slice(-30).map((line) => `      ${line}`).join("\n");
    return `    (the window could not be read: ${error.message})\n    program ${running ? "still running" : "not running"}; ` +
      `the driver and the program printed last:\n${printed || "      (nothing)"}`;
  }
}

// Runs one test file's tests (those whose "<suite name> <test name>" holds `filter`) on DISPLAY
// and answers how many passed and failed.
async function runFile(file, buildDir, filter) {
  const { default: suite } = await import(join(here, "tests", file));
  const tests = suite.tests.filter(([name]) => `${suite.name} ${name}`.includes(filter));
  const counts = { passed: 0, failed: 0 };
  if (tests.length === 0) return counts;
  const binary = join(buildDir, BINARIES[suite.edition ?? "full"]);
  let app;
  let wm;
  try {
    wm = suite.windowManager ? await startWindowManager() : null;
    // A suite's options may depend on what it starts first (a service double and its address).
    const options = typeof suite.options === "function" ? await suite.options({ binary, buildDir }) : suite.options;
    app = suite.withoutDriver ? null : await App.start(binary, options || {});
  } catch (error) {
    if (wm) await stopWindowManager(wm);
    await suite.after?.();
    for (const [name] of tests) console.log(`FAIL ${suite.name} › ${name}: the program did not start: ${error.message}`);
    return { passed: 0, failed: tests.length };
  }
  try {
    for (const [name, run] of tests) {
      const started = Date.now();
      try {
        await suite.beforeEach?.(app, { binary, buildDir });
        await run(app, { binary, buildDir });
        console.log(`ok   ${suite.name} › ${name} (${Date.now() - started} ms)`);
        counts.passed++;
      } catch (error) {
        console.log(`FAIL ${suite.name} › ${name}: ${error.stack || error}`);
        console.log(await failureReport(app, `${suite.name} ${name}`));
        counts.failed++;
      }
    }
  } finally {
    if (app) await app.stop();
    if (wm) await stopWindowManager(wm);
    await suite.after?.();
  }
  return counts;
}

// Starts an Xvfb on the first free display (the server itself picks it, so that runs side by
// side, of this suite or of anything else, never take the same one) and answers it with its
// display name.
function startDisplay() {
  const server = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", SCREEN, "-nolisten", "tcp"], { stdio: ["ignore", "ignore", "pipe", "pipe"] });
  let said = "";
  server.stderr.on("data", (chunk) => (said += chunk));
  return new Promise((resolvePromise, reject) => {
    let number = "";
    server.stdio[3].on("data", (chunk) => {
      number += chunk;
      if (number.includes("\n")) resolvePromise({ server, name: `:${number.trim()}` });
    });
    server.once("error", reject);
    server.once("exit", (code) => reject(new Error(`Xvfb ended (${code}) before it named its display: ${said.trim()}`)));
  });
}

// Runs one file in a process of its own on `display`; answers its counts and everything it printed.
function runFileApart(file, display, buildDir, filter) {
  const child = spawn(process.execPath, [fileURLToPath(import.meta.url), "--file", file, buildDir, filter],
    { env: { ...process.env, DISPLAY: display }, stdio: ["ignore", "pipe", "pipe"] });
  let printed = "";
  child.stdout.on("data", (chunk) => (printed += chunk));
  child.stderr.on("data", (chunk) => (printed += chunk));
  return new Promise((resolvePromise) => {
    child.once("close", (code, signal) => {
      const lines = printed.trimEnd().split("\n");
      const closing = CLOSING_LINE.exec(lines.at(-1) ?? "");
      if (closing) {
        resolvePromise({ passed: Number(closing[1]), failed: Number(closing[2]), printed: lines.slice(0, -1).join("\n") });
      } else {
        // A runner that ended without its closing line (it crashed) fails the file.
        resolvePromise({ passed: 0, failed: 1, printed: `${printed.trimEnd()}\nFAIL ${file}: its runner ended (${signal ?? `exit ${code}`}) before it had run every test` });
      }
    });
  });
}

const timesFile = (buildDir) => join(buildDir, "e2e-file-times.json");
// The times of a whole run kept with the suite, for a build that has run none yet (a fresh clone).
const KEPT_TIMES = join(here, "file-times.json");

function readJson(file) {
  try {
    return JSON.parse(readFileSync(file, "utf8"));
  } catch {
    return {};
  }
}

// This build's last times, the kept ones for files it has no time of.
const readTimes = (buildDir) => ({ ...readJson(KEPT_TIMES), ...readJson(timesFile(buildDir)) });

// Longest first: by the last whole run's times; files without one (new, or a first run) before
// those, largest first.
function longestFirst(files, times) {
  const size = (file) => statSync(join(here, "tests", file)).size;
  const known = (file) => typeof times[file] === "number";
  return [...files].sort((a, b) =>
    known(a) !== known(b) ? (known(a) ? 1 : -1) : known(a) ? times[b] - times[a] : size(b) - size(a));
}

const seconds = (ms) => `${(ms / 1000).toFixed(1)} s`;

async function runAll(buildDir, filter) {
  const files = readdirSync(join(here, "tests")).filter((f) => f.endsWith(".test.mjs"));
  const queue = longestFirst(files, readTimes(buildDir));
  const workers = Math.min(queue.length, Number(process.env.BRENLO_E2E_WORKERS) || availableParallelism());
  const displays = await Promise.all(Array.from({ length: workers }, startDisplay));
  const ended = () => displays.forEach(({ server }) => server.kill());
  process.once("exit", ended);
  const totals = { passed: 0, failed: 0 };
  const fileTimes = {};
  const workerTimes = [];
  const started = Date.now();
  await Promise.all(displays.map(async ({ name }, worker) => {
    const workerStarted = Date.now();
    for (let file = queue.shift(); file !== undefined; file = queue.shift()) {
      const fileStarted = Date.now();
      const { passed, failed, printed } = await runFileApart(file, name, buildDir, filter);
      fileTimes[file] = Date.now() - fileStarted;
      totals.passed += passed;
      totals.failed += failed;
      if (passed + failed > 0) console.log(`${printed}\ntime ${file}: ${seconds(fileTimes[file])} (worker ${worker + 1})`);
    }
    workerTimes[worker] = Date.now() - workerStarted;
  }));
  ended();
  // Only a whole run's times tell which files take longest.
  if (filter === "") writeFileSync(timesFile(buildDir), `${JSON.stringify(fileTimes, null, 2)}\n`);
  workerTimes.forEach((ms, worker) => console.log(`time worker ${worker + 1}: ${seconds(ms)}`));
  console.log(`time e2e on ${workers} workers: ${seconds(Date.now() - started)}`);
  return totals;
}

const args = process.argv.slice(2);
const oneFile = args[0] === "--file" ? args.splice(0, 2)[1] : null;
const buildDir = resolve(args[0] || "build");
const filter = args[1] || "";
const { passed, failed } = oneFile ? await runFile(oneFile, buildDir, filter) : await runAll(buildDir, filter);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
