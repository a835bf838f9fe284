#!/usr/bin/env node
// The end-to-end suite: drives the real brenlo-desktop through WebKitWebDriver on the display
// given by DISPLAY (scripts/test.sh runs it under xvfb-run). Each test file starts the program
// once, in a fresh home, and runs its tests against it in order. A file that sets
// `windowManager` runs with a window manager on the display (started before the program, ended
// after it); the others see the bare display. A file's `after` runs once its tests are done.
// A file that sets `edition: "llm"` runs against brenlo-desktop-llm, the others against the
// shipped brenlo-desktop.
//
//   node e2e/run.mjs <build dir> [name filter]
// Ends with the line "<n> passed, <m> failed".
import { mkdirSync, readdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { App } from "./lib/app.mjs";
import { startWindowManager, stopWindowManager } from "./lib/window_manager.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));
const buildDir = resolve(process.argv[2] || "build");
const filter = process.argv[3] || "";
const BINARIES = { full: "brenlo-desktop", llm: "brenlo-desktop-llm" };

let passed = 0;
let failed = 0;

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

async function runFile(file) {
  const { default: suite } = await import(join(here, "tests", file));
  const tests = suite.tests.filter(([name]) => `${suite.name} ${name}`.includes(filter));
  if (tests.length === 0) return;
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
    for (const [name] of tests) {
      console.log(`FAIL ${suite.name} › ${name}: the program did not start: ${error.message}`);
      failed++;
    }
    return;
  }
  try {
    for (const [name, run] of tests) {
      const started = Date.now();
      try {
        await run(app, { binary, buildDir });
        console.log(`ok   ${suite.name} › ${name} (${Date.now() - started} ms)`);
        passed++;
      } catch (error) {
        console.log(`FAIL ${suite.name} › ${name}: ${error.stack || error}`);
        console.log(await failureReport(app, `${suite.name} ${name}`));
        failed++;
      }
    }
  } finally {
    if (app) await app.stop();
    if (wm) await stopWindowManager(wm);
    await suite.after?.();
  }
}

const files = readdirSync(join(here, "tests")).filter((f) => f.endsWith(".test.mjs")).sort();
for (const file of files) await runFile(file);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
