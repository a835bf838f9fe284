// The program as a user starts it (no WebDriver): the splash window and the frameless main
// window; pictures of its windows show content, not an empty frame.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { once } from "node:events";
import { mkdtempSync, rmSync } from "node:fs";
import { join } from "node:path";
import { shownWindows, waitFor } from "../lib/app.mjs";

const SPLASH = "440x300";
const MAIN = "1280x800";

// The number of colours in one window's picture: a page that has drawn shows many, an empty frame
// only its background's few. The raw pixels are counted here rather than by a second program, so
// that a poll on a loaded machine stays short enough to catch the splash, which shows only briefly.
// Without an id, import would wait for a window to be clicked; a capture of a window that goes
// away while it runs can wait forever, so it is given a few seconds.
function windowColours(id) {
  if (!id) return 0;
  let pixels;
  try {
    pixels = execFileSync("import", ["-window", id, "-depth", "8", "rgb:-"], { maxBuffer: 64 << 20, stdio: ["ignore", "pipe", "ignore"], timeout: 5000 });
  } catch {
    return 0;  // the window went away meanwhile, or its capture did not end
  }
  const colours = new Set();
  for (let at = 0; at + 2 < pixels.length; at += 3) colours.add((pixels[at] << 16) | (pixels[at + 1] << 8) | pixels[at + 2]);
  return colours.size;
}

// A start of the program in a fresh home, watched until the splash has shown its card and the main
// window has taken over. Answers what was seen; the program has exited by then.
async function watchStartUp(binary) {
  const root = mkdtempSync("/tmp/brenlo-e2e-start-");
  const env = { ...process.env, HOME: join(root, "home"), XDG_CONFIG_HOME: join(root, "config") };
  const program = spawn(binary, [], { env, stdio: ["ignore", "ignore", "pipe"] });
  let printed = "";
  program.stderr.on("data", (chunk) => {
    printed = (printed + chunk).slice(-4000);
  });
  // Only this program's windows count: the display is shared with the other test files.
  const shown = () => shownWindows().filter((window) => window.pid === program.pid);
  const shownOfSize = (size) => shown().find((window) => window.size === size);
  const seen = { splashSeen: false, splashDrawn: false, mainShown: false, splashClosed: false, mainDrawn: false };
  try {
    // The main window may appear before the splash page has loaded (it waits only 1.2 s once
    // the warm-up is done); the splash, always on top, then shows until it is allowed to close.
    await waitFor(() => {
      const windows = shown();
      const splash = windows.find((window) => window.size === SPLASH);
      if (splash) {
        seen.splashSeen = true;
        // A window that has just been mapped may not have drawn yet; look again next time.
        seen.splashDrawn ||= windowColours(splash.id) > 50;
      }
      seen.mainShown ||= windows.some((window) => window.size === MAIN);
      return seen.mainShown && seen.splashDrawn;
    }, 40000, "the splash and the main window", 20).catch(() => {});
    if (!seen.splashDrawn) return seen;
    seen.splashClosed = await waitFor(() => !shownOfSize(SPLASH), 15000, "the splash to close").catch(() => false);
    seen.mainDrawn = await waitFor(() => windowColours(shownOfSize(MAIN)?.id) > 50, 5000, "the main window's page on screen").catch(() => false);
    return seen;
  } finally {
    // The next test file's program shares the display: this one's windows leave with it.
    const exited = program.exitCode !== null || program.signalCode !== null ? null : once(program, "exit");
    program.kill();
    await exited;
    seen.printed = printed;
    rmSync(root, { recursive: true, force: true });
  }
}

// On a machine whose every core is busy the splash page may load only after the main window has
// taken over; the splash then shows for no more than its fade, or the back end's fallback closes
// it unseen, and a poll can miss it. A start that misses the splash is tried again: a splash that
// never shows, or shows an empty frame, misses every time.
const STARTS = 3;

export default {
  name: "start-up",
  withoutDriver: true,
  tests: [
    ["the splash shows its card and the main window takes over", async (_app, { binary }) => {
      const missed = [];
      let seen;
      for (let start = 0; start < STARTS; start++) {
        seen = await watchStartUp(binary);
        if (seen.splashDrawn) break;
        missed.push(seen);
      }
      const describe = ({ printed, ...flags }) => `${JSON.stringify(flags)}; the program printed last:\n${printed.trim().split("\n").slice(-15).join("\n") || "(nothing)"}`;
      assert.ok(seen.splashDrawn, `the splash shows its card (${STARTS} starts):\n${missed.map(describe).join("\n")}`);
      assert.ok(seen.mainShown, "the main window shows");
      assert.ok(seen.splashClosed, "the splash closes");
      assert.ok(seen.mainDrawn, "the main window's page is on screen");
    }],
  ],
};
