// A page that stops answering gets its window's own notice offering to stop it, and the notice
// goes once the page answers again; stopped from the notice, the page's process ends and the page
// comes back with a notice of its own. The page is held still by stopping its process, as a script
// that never returns would hold it; the main window needs nothing of it meanwhile. The engine ends
// the WebDriver session with a page it ends, so the stopped page is the file's last test.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "../lib/app.mjs";
import { focusDialog } from "../lib/gtk_dialog.mjs";
import { artifactFolder } from "../lib/page.mjs";
import { openViewer, saveWindowShot, vaultConfig, waitForNotice } from "../lib/web_processes.mjs";

const vault = mkdtempSync("/tmp/brenlo-e2e-unresponsive-");
const NOTE = join(vault, "Still.md");
writeFileSync(NOTE, "# Still\n\nThis page stops answering for a while.\n");
const TITLE = "still-viewer";
const STOPPED_TITLE = "stopped-viewer";
// The notice's title names the window, in either language.
const noticeTitle = (title) => `(页面“${title}”没有响应|The page “${title}” is not responding)`;

function noticeShown(title = TITLE) {
  try {
    return execFileSync("xdotool", ["search", "--onlyvisible", "--name", `^${noticeTitle(title)}$`], { encoding: "utf8" }).trim() !== "";
  } catch {
    return false;  // xdotool answers 1 when no window matches
  }
}

export default {
  name: "web process unresponsive",
  options: { config: vaultConfig(vault) },
  after: () => rmSync(vault, { recursive: true, force: true }),
  tests: [
    ["a page that stops answering gets a notice offering to stop it, gone once it answers again", async (app, { buildDir }) => {
      await app.waitForShownWindow(1280, 800);
      await app.waitForSplashClosed();
      const viewer = await openViewer(app, { label: "mdview-still", title: TITLE, path: NOTE, text: "This page stops answering for a while." });
      await app.inWindow("main");
      assert.ok(!noticeShown(), "a notice before the page stopped answering");
      for (const pid of viewer) process.kill(pid, "SIGSTOP");
      try {
        await waitFor(noticeShown, 120000, "the notice that the page does not answer");
        saveWindowShot(TITLE, join(artifactFolder(buildDir), "web-process-unresponsive.png"));
        execFileSync("import", ["-window", "root", join(artifactFolder(buildDir), "web-process-unresponsive-screen.png")]);
        assert.ok((await app.invoke("window|get_all_windows")).value.includes("mdview-still"), "the main window answers");
      } finally {
        for (const pid of viewer) process.kill(pid, "SIGCONT");
      }
      await waitFor(() => !noticeShown(), 60000, "the notice to go once the page answers");
    }],

    ["the notice's Stop ends the page's process, and the page comes back with a notice", async (app, { buildDir }) => {
      const viewer = await openViewer(app, { label: "mdview-stopped", title: STOPPED_TITLE, path: NOTE, text: "This page stops answering for a while." });
      await app.inWindow("main");
      for (const pid of viewer) process.kill(pid, "SIGSTOP");
      try {
        await waitFor(() => noticeShown(STOPPED_TITLE), 120000, "the notice that the page does not answer");
        // The keyboard as its user has it: the notice's first button is Wait, the next one Stop.
        const notice = await focusDialog(noticeTitle(STOPPED_TITLE));
        execFileSync("xdotool", ["key", "--window", notice, "Tab", "Return"]);
        await waitFor(() => viewer.every((pid) => !app.webProcessPids().includes(pid)), 30000, "the stopped page's process to end");
      } finally {
        for (const pid of viewer.filter((pid) => app.webProcessPids().includes(pid))) process.kill(pid, "SIGCONT");
      }
      assert.ok(!noticeShown(STOPPED_TITLE), "the notice stays after Stop");
      await waitForNotice(STOPPED_TITLE);
      saveWindowShot(STOPPED_TITLE, join(artifactFolder(buildDir), "web-process-stopped.png"));
    }],
  ],
};
