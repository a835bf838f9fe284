// Once the program has quit, none of its processes is left: not the program, not the network
// process, not the web process of a page that no longer answers.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { descendants, isRunning, processesOf, waitFor } from "../lib/app.mjs";
import { executableName, openViewer, vaultConfig } from "../lib/web_processes.mjs";

const vault = mkdtempSync("/tmp/brenlo-e2e-end-");
const NOTE = join(vault, "Stuck.md");
writeFileSync(NOTE, "# Stuck\n\nThis page stops answering.\n");

export default {
  name: "program end",
  options: { config: vaultConfig(vault) },
  after: () => rmSync(vault, { recursive: true, force: true }),
  tests: [
    ["after the program quits, none of its processes is left, a page that no longer answers included", async (app) => {
      await app.waitForShownWindow(1280, 800);
      await app.waitForSplashClosed();
      const label = "mdview-stuck";
      const viewer = await openViewer(app, { label, title: "stuck-viewer", path: NOTE, text: "This page stops answering." });
      // A page stuck in its work (a drawing that takes minutes) answers nothing, as a stopped
      // process does; its window is closed from the main window, which needs nothing of the page.
      await app.inWindow("main");
      const stopped = processesOf(viewer);
      for (const { pid } of stopped) process.kill(pid, "SIGSTOP");
      try {
        await app.invoke("window|close", { label });
        await waitFor(async () => !(await app.invoke("window|get_all_windows")).value.includes(label), 20000, "the viewer window to close");
        const program = app.programPid();
        const tree = processesOf([program, ...descendants(program)]);
        assert.ok(tree.length >= 3, `the program and the engine's processes: ${JSON.stringify(tree)}`);
        await app.closeThroughTitleBar();
        const left = () => tree.filter(isRunning).map(({ pid }) => `${pid} ${executableName(pid)}`);
        await waitFor(() => left().length === 0, 60000, "every process of the program to end").catch((error) => {
          throw new Error(`${error.message}; still running: ${left().join(", ")}`);
        });
      } finally {
        for (const known of stopped.filter(isRunning)) process.kill(known.pid, "SIGKILL");
      }
    }],
  ],
};
