// A window manager on the test display, for the tests that need one: plain Xvfb has none, so
// requests to iconify, maximize or move a window go unanswered there. Openbox is small and
// honours these requests (WM_CHANGE_STATE, _NET_WM_STATE, _NET_WM_MOVERESIZE, _NET_ACTIVE_WINDOW),
// and it leaves a window that asks for no decorations undecorated.
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./app.mjs";

// The window that a running window manager announces on the root window, or null. A manager that
// has ended may leave its announcement on the root window; the window it names is gone then.
function supportingWindow() {
  try {
    const line = execFileSync("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
    const window = (line.match(/window id # (0x[0-9a-f]+)/) || [])[1];
    if (!window) return null;
    execFileSync("xprop", ["-id", window, "_NET_SUPPORTING_WM_CHECK"], { stdio: "ignore" });  // fails when it is gone
    return window;
  } catch {
    return null;
  }
}

// Starts openbox on DISPLAY, with a home of its own under /tmp, and waits until it manages the
// screen. Refuses when another window manager already runs there. An openbox that ends before it
// manages the screen is started again, twice at most: in a run of many displays side by side one
// ended so, once, at once and saying nothing.
export async function startWindowManager() {
  if (supportingWindow()) throw new Error("a window manager already runs on this display");
  const said = [];
  for (let attempt = 1; attempt <= 3; attempt++) {
    const wm = spawnWindowManager();
    try {
      await waitFor(() => wm.process.exitCode === null && supportingWindow(), 10000, "openbox to manage the screen");
      return wm;
    } catch (error) {
      const endedByItself = wm.process.exitCode !== null;
      wm.process.kill();
      await wm.exited;
      rmSync(wm.root, { recursive: true, force: true });
      said.push(`${error.message}; openbox said: ${wm.log()}`);
      if (!endedByItself) break;
    }
  }
  throw new Error(said.join("\n"));
}

// Spawns openbox; `exited` settles once it has ended and everything it printed has been read.
function spawnWindowManager() {
  const root = mkdtempSync("/tmp/brenlo-e2e-wm-");
  for (const dir of ["home", "config", "cache"]) mkdirSync(join(root, dir));
  const env = { ...process.env, HOME: join(root, "home"), XDG_CONFIG_HOME: join(root, "config"), XDG_CACHE_HOME: join(root, "cache") };
  const openbox = spawn("openbox", ["--sm-disable"], { env, stdio: ["ignore", "ignore", "pipe"] });
  let log = "";
  openbox.stderr.on("data", (chunk) => (log += chunk));
  const exited = new Promise((resolve) => {
    openbox.once("close", (code, signal) => {
      log += `(openbox ended: ${signal ?? `exit ${code}`})`;
      resolve();
    });
    openbox.once("error", (error) => {
      log += error.message;
      resolve();
    });
  });
  return { process: openbox, exited, root, log: () => log };
}

// Ends the window manager and waits until it has let go of the display.
export async function stopWindowManager(wm) {
  if (wm.process.exitCode === null) wm.process.kill();
  await wm.exited;
  await waitFor(() => supportingWindow() === null, 10000, "openbox to let go of the screen");
  rmSync(wm.root, { recursive: true, force: true });
}
