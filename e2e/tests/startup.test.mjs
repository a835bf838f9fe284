// The program as a user starts it (no WebDriver): the splash window comes first, then the
// frameless main window; screenshots of the display show content, not an empty frame.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { join } from "node:path";
import { shownWindowSizes, waitFor } from "../lib/app.mjs";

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
    ["the splash shows first, then the main window takes over", async (_app, { binary }) => {
      const root = mkdtempSync("/tmp/brenlo-e2e-start-");
      const env = { ...process.env, HOME: join(root, "home"), XDG_CONFIG_HOME: join(root, "config") };
      const program = spawn(binary, [], { env, stdio: "ignore" });
      try {
        let splashAlone = false;  // the splash seen on screen while the main window was not
        let splashDrawn = false;
        await waitFor(() => {
          const shown = shownWindowSizes();
          if (shown.includes(SPLASH) && !shown.includes(MAIN)) {
            splashAlone = true;
            // A window that has just been mapped may not have drawn yet; look again next time.
            splashDrawn ||= screenshotColours(join(root, "splash.png")) > 50;
          }
          return shown.includes(MAIN);
        }, 40000, "the main window");
        assert.ok(splashAlone, "the splash comes before the main window");
        assert.ok(splashDrawn, "the splash shows its card");

        await waitFor(() => !shownWindowSizes().includes(SPLASH), 10000, "the splash to close");
        await waitFor(() => screenshotColours(join(root, "main.png")) > 50, 5000, "the main window's page on screen");
      } finally {
        program.kill();
        rmSync(root, { recursive: true, force: true });
      }
    }],
  ],
};
