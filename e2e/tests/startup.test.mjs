// The program as a user starts it (no WebDriver): the splash window and the frameless main
// window; screenshots of the display show content, not an empty frame.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { once } from "node:events";
import { mkdtempSync, rmSync } from "node:fs";
import { join } from "node:path";
import { shownWindows, waitFor } from "../lib/app.mjs";

const SPLASH = "440x300";
const MAIN = "1280x800";

function screenshotColours(file) {
  execFileSync("import", ["-window", "root", file]);
  return Number(execFileSync("identify", ["-format", "%k", file], { encoding: "utf8" }));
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
      const shownSizes = () => shownWindows().filter((window) => window.pid === program.pid).map((window) => window.size);
      try {
        // The main window may appear before the splash page has loaded (it waits only 1.2 s once
        // the warm-up is done); the splash, always on top, then shows until it is allowed to close.
        let splashSeen = false;
        let splashDrawn = false;
        await waitFor(() => {
          const shown = shownSizes();
          if (shown.includes(SPLASH)) {
            splashSeen = true;
            // A window that has just been mapped may not have drawn yet; look again next time.
            splashDrawn ||= screenshotColours(join(root, "splash.png")) > 50;
          }
          return shown.includes(MAIN) && splashSeen && splashDrawn;
        }, 40000, "the splash and the main window");
        assert.ok(splashSeen && splashDrawn, "the splash shows its card");

        await waitFor(() => !shownSizes().includes(SPLASH), 15000, "the splash to close");
        await waitFor(() => screenshotColours(join(root, "main.png")) > 50, 5000, "the main window's page on screen");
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
