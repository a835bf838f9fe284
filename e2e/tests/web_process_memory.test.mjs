// A page that grows past the web processes' memory limit is ended by the program's guard whether
// or not it answers (here it never does: a script that allocates without returning), long before
// it could take the machine. Its window comes back once, without the note that took it, and says
// so (naming the note: see the page's own tests); the main window's page runs on untouched.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "../lib/app.mjs";
import { artifactFolder } from "../lib/page.mjs";
import { followWebProcesses, openViewer, saveWindowShot, vaultConfig, waitForNotice } from "../lib/web_processes.mjs";

const vault = mkdtempSync("/tmp/brenlo-e2e-memory-");
const NOTE = join(vault, "Heavy.md");
writeFileSync(NOTE, "# Heavy\n\nThis page will grow.\n");
const TITLE = "memory-viewer";
const GIB = 2 ** 30;

export default {
  name: "web process memory limit",
  options: { config: vaultConfig(vault) },
  after: () => rmSync(vault, { recursive: true, force: true }),
  tests: [
    ["a page growing past the limit without answering is ended, and comes back once without its note", async (app, { buildDir }) => {
      await app.waitForShownWindow(1280, 800);
      await app.waitForSplashClosed();
      const label = "mdview-memory";
      const viewer = await openViewer(app, { label, title: TITLE, path: NOTE, text: "This page will grow." });
      // The pages running beside the viewer's once it shows; taken before that, the set could hold
      // a process the engine was ending or handing to the viewer while the window opened.
      const others = new Set(app.webProcessPids().filter((pid) => !viewer.includes(pid)));
      const followed = followWebProcesses(app);
      // 64 MiB at a time, every byte written so that the memory is really taken, 6 GiB at most,
      // in one run of a script that never lets the page answer. The main window sets it off
      // through the storage both pages share, so the session waits on no page that does not answer.
      await app.session.execute(`window.addEventListener("storage", () => {
        window.__held = [];
        while (window.__held.length < 96) window.__held.push(new Uint8Array(64 << 20).fill(1));
      });`);
      await app.inWindow("main");
      await app.session.execute(`localStorage.setItem("brenlo-e2e-grow", String(Date.now()));`);
      await waitForNotice(TITLE, 120000);
      await waitFor(() => viewer.every((pid) => !app.webProcessPids().includes(pid)), 20000, "the grown process to end");
      saveWindowShot(TITLE, join(artifactFolder(buildDir), "web-process-past-memory-limit.png"));

      // The engine deletes the WebDriver session with any page it ends, so what follows is read
      // from the processes and the display: the main window's page kept its process throughout.
      assert.ok([...others].every((pid) => app.webProcessPids().includes(pid)), "the main window's page kept running");
      const { peakBytes, seen } = followed.stop();
      const started = [...seen].filter((pid) => !others.has(pid) && !viewer.includes(pid));
      console.log(`peak resident memory of a web process: ${(peakBytes / GIB).toFixed(2)} GiB; pages started again: ${started.length}`);
      assert.ok(peakBytes < 2.5 * GIB, `a web process reached ${(peakBytes / GIB).toFixed(2)} GiB`);
      assert.ok(started.length <= 1, `${started.length} web processes started again`);
    }],
  ],
};
