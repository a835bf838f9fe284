// A page whose web process is ended by force comes back where it was, with a notice in the page's
// language, instead of a blank window. The engine ends the WebDriver session with the process, so
// the window is read from the display.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { artifactFolder } from "../lib/page.mjs";
import { noticeRedPixels, openViewer, saveWindowShot, vaultConfig, waitForNotice } from "../lib/web_processes.mjs";

const vault = mkdtempSync("/tmp/brenlo-e2e-restore-");
const NOTE = join(vault, "Kept.md");
writeFileSync(NOTE, "# Kept in view\n\nThe page comes back with this note.\n");
const TITLE = "restored-viewer";

export default {
  name: "web process restore",
  options: { config: vaultConfig(vault) },
  after: () => rmSync(vault, { recursive: true, force: true }),
  tests: [
    ["a web process killed brings its page back with a notice", async (app, { buildDir }) => {
      await app.waitForShownWindow(1280, 800);
      await app.waitForSplashClosed();
      const ended = await openViewer(app, { label: "mdview-restored", title: TITLE, path: NOTE, text: "The page comes back with this note." });
      assert.ok(noticeRedPixels(TITLE) < 10, "the viewer shows a notice already");
      for (const pid of ended) process.kill(pid, "SIGKILL");
      await waitForNotice(TITLE);
      saveWindowShot(TITLE, join(artifactFolder(buildDir), "web-process-killed.png"));
    }],
  ],
};
