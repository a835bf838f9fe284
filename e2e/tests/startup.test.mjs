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
function windowColours(id) {
  let pixels;
  try {
    pixels = execFileSync("import", ["-window", id, "-depth", "8", "rgb:-"], { maxBuffer: 64 << 20, stdio: ["ignore", "pipe", "ignore"] });
  } catch {
    return 0;  // the window went away meanwhile
  }
  const colours = new Set();
  for (let at = 0; at + 2 < pixels.length; at += 3) colours.add((pixels[at] << 16) | (pixels[at + 1] << 8) | pixels[at + 2]);
  return colours.size;
}

export default {
  name: "start-up",
  withoutDriver: true,
  tests: [
    ["the splash shows its card and the main window takes over", async (_app, { binary }) => {
      const root = mkdtempSync("/tmp/brenlo-e2e-start-");
      const env = { ...process.env, HOME: join(root, "home"), XDG_CONFIG_HOME: join(root, "config") };
      const program = spawn(binary, [], { env, stdio: "ignore" });
      // Only this program's windows count: the display is shared with the other test files.
      const shown = () => shownWindows().filter((window) => window.pid === program.pid);
      const shownOfSize = (size) => shown().find((window) => window.size === size);
      try {
        // The main window may appear before the splash page has loaded (it waits only 1.2 s once
        // the warm-up is done); the splash, always on top, then shows until it is allowed to close.
        let splashSeen = false;
        let splashDrawn = false;
        await waitFor(() => {
          const windows = shown();
          const splash = windows.find((window) => window.size === SPLASH);
          if (splash) {
            splashSeen = true;
            // A window that has just been mapped may not have drawn yet; look again next time.
            splashDrawn ||= windowColours(splash.id) > 50;
          }
          return windows.some((window) => window.size === MAIN) && splashSeen && splashDrawn;
        }, 40000, "the splash and the main window", 20);
        assert.ok(splashSeen && splashDrawn, "the splash shows its card");

        await waitFor(() => !shownOfSize(SPLASH), 15000, "the splash to close");
        await waitFor(() => windowColours(shownOfSize(MAIN)?.id ?? "") > 50, 5000, "the main window's page on screen");
      } finally {
        // The next test file's program shares the display: this one's windows leave with it.
        const exited = program.exitCode !== null || program.signalCode !== null ? null : once(program, "exit");
        program.kill();
        await exited;
        rmSync(root, { recursive: true, force: true });
      }
    }],
  ],
};
