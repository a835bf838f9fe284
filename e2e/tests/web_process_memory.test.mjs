// A page that grows past the web processes' memory limit is ended by the engine and comes back
// with a notice, long before it could take the machine. The engine ends the WebDriver session with
// the process, so the window is read from the display.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { artifactFolder } from "../lib/page.mjs";
import { openViewer, saveWindowShot, vaultConfig, waitForNotice } from "../lib/web_processes.mjs";

const vault = mkdtempSync("/tmp/brenlo-e2e-memory-");
const NOTE = join(vault, "Heavy.md");
writeFileSync(NOTE, "# Heavy\n\nThis page will grow.\n");
const TITLE = "memory-viewer";

export default {
  name: "web process memory limit",
  options: { config: vaultConfig(vault) },
  after: () => rmSync(vault, { recursive: true, force: true }),
  tests: [
    ["a page past the memory limit is ended and comes back with a notice", async (app, { buildDir }) => {
      await app.waitForShownWindow(1280, 800);
      await app.waitForSplashClosed();
      await openViewer(app, { label: "mdview-memory", title: TITLE, path: NOTE, text: "This page will grow." });
      // 64 MiB at a time, every byte written so that the memory is really taken; 6 GiB at most.
      app.session.execute(`
        window.__held = [];
        const grow = () => {
          if (window.__held.length >= 96) return;
          window.__held.push(new Uint8Array(64 << 20).fill(1));
          setTimeout(grow, 20);
        };
        grow();`).catch(() => {});
      await waitForNotice(TITLE);
      saveWindowShot(TITLE, join(artifactFolder(buildDir), "web-process-past-memory-limit.png"));
    }],
  ],
};
