// The web engine's processes of the program under test, and what its windows show on the display
// itself: a page whose web process ends takes the WebDriver session with it (the engine ends the
// session of a page it controls), so what the page shows afterwards is read from the screen.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, readlinkSync } from "node:fs";
import { basename } from "node:path";
import { waitFor } from "./app.mjs";
import { waitForText } from "./page.mjs";

export function executableName(pid) {
  try {
    return basename(readlinkSync(`/proc/${pid}/exe`));
  } catch {
    return null;  // gone meanwhile
  }
}

// A local repository "vault" at `root`, active.
export const vaultConfig = (root) => ({
  mode: "offline",
  repositories: [{ id: "vault", name: "vault", kind: "local", local: { root_path: root } }],
  active_repository_id: "vault",
});

// Opens the note `path` (showing `text`) in a viewer window titled `title`, which runs in a web
// process of its own; answers the processes started for it.
export async function openViewer(app, { label, title, path, text }) {
  await app.inWindow("main");
  const before = new Set(app.webProcessPids());
  const created = await app.invoke("webview|create_webview_window", {
    label, url: `/mdview.html?${new URLSearchParams({ path, src: "local", repo: "vault" })}`,
    title, width: 800, height: 600, decorations: false,
  });
  assert.deepEqual(created, { ok: true, value: null });
  await app.inWindow(label);
  await waitForText(app, text);
  const added = app.webProcessPids().filter((pid) => !before.has(pid));
  assert.ok(added.length > 0, "the viewer window runs in no web process of its own");
  return added;
}

// The window titled `title` as the display shows it: width, height and RGB bytes.
function windowPixels(title) {
  const [id] = execFileSync("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`], { encoding: "utf8" }).trim().split("\n");
  const image = execFileSync("import", ["-window", id, "-depth", "8", "ppm:-"], { maxBuffer: 64 << 20 });
  const header = image.subarray(0, 64).toString("latin1").match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  assert.ok(header, "the window's image could not be read");
  return { width: Number(header[1]), height: Number(header[2]), rgb: image.subarray(header[0].length) };
}

// How many pixels of the window's top 80 rows have the red of an error notice's text.
export function noticeRedPixels(title) {
  try {
    const { width, height, rgb } = windowPixels(title);
    let red = 0;
    for (let at = 0; at < Math.min(height, 80) * width * 3; at += 3) {
      if (rgb[at] > 170 && rgb[at + 1] < 110 && rgb[at + 2] < 110) red += 1;
    }
    return red;
  } catch {
    return 0;  // the window is not on the display (yet)
  }
}

export const saveWindowShot = (title, file) =>
  execFileSync("import", ["-window", execFileSync("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`], { encoding: "utf8" }).trim().split("\n")[0], file]);

// A look at the display starts two programs (the window's search and its capture), tens of
// milliseconds of processor time: looked at ten times a second, it took a good part of a core from
// the program it waits for.
const DISPLAY_POLL_MS = 300;

// Waits until the window titled `title` shows an error notice, as a page loaded again after its
// web process ended does.
export const waitForNotice = (title, timeoutMs = 60000) =>
  waitFor(() => noticeRedPixels(title) > 50, timeoutMs, `a notice in the window ${title}`, DISPLAY_POLL_MS);

// The resident memory of the process `pid` in bytes, 0 once it is gone.
function residentBytes(pid) {
  try {
    return Number(readFileSync(`/proc/${pid}/statm`, "utf8").split(" ")[1]) * 4096;
  } catch {
    return 0;
  }
}

// Follows the program's web processes from now on, every `intervalMs`: stop() answers the most
// resident memory any of them held and every one seen.
export function followWebProcesses(app, intervalMs = 50) {
  let peak = 0;
  const seen = new Set();
  const sample = () => {
    for (const pid of app.webProcessPids()) {
      seen.add(pid);
      peak = Math.max(peak, residentBytes(pid));
    }
  };
  sample();
  const timer = setInterval(sample, intervalMs);
  return {
    stop() {
      clearInterval(timer);
      sample();
      return { peakBytes: peak, seen };
    },
  };
}
