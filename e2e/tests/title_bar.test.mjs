// The drawn title bar of the frameless main window, under a window manager: its buttons
// minimize, maximize and restore, and close the window; dragging the bar moves the window.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { shownWindows, waitFor } from "../lib/app.mjs";

// The main window's size at start, and the screen's (the runner's screen has the same size).
const WINDOW = { width: 1280, height: 800 };
const screen = () => {
  const [width, height] = tool("xdotool", "getdisplaygeometry").trim().split(" ").map(Number);
  return { x: 0, y: 0, width, height };
};

// A usable repository, so that no setup dialog covers the title bar.
const repositoryRoot = mkdtempSync("/tmp/brenlo-e2e-repo-");
process.once("exit", () => rmSync(repositoryRoot, { recursive: true, force: true }));

const tool = (...args) => execFileSync(args[0], args.slice(1), { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });

// The main window's X id, found once the splash has gone (both windows are titled "Brenlo"), and
// where it was shown.
let windowId;
let shownAt;

function geometry() {
  const shape = tool("xdotool", "getwindowgeometry", "--shell", windowId);
  const value = (key) => Number(shape.match(new RegExp(`^${key}=(-?\\d+)$`, "m"))[1]);
  return { x: value("X"), y: value("Y"), width: value("WIDTH"), height: value("HEIGHT") };
}

// The window manager's view of the window: ICCCM state ("Normal", "Iconic") and EWMH states.
function windowState() {
  const properties = tool("xprop", "-id", windowId, "WM_STATE", "_NET_WM_STATE");
  return {
    icccm: (properties.match(/window state: (\w+)/) || [])[1],
    ewmh: (properties.match(/_NET_WM_STATE\(ATOM\) = (.*)/) || [, ""])[1].split(", ").filter(Boolean),
  };
}

// Moves the real pointer to a point of the screen and waits until it is there. (xdotool's own
// wait would not end when the pointer is already there.)
function movePointer({ x, y }) {
  const at = tool("xdotool", "getmouselocation", "--shell");
  if (at.includes(`X=${x}\n`) && at.includes(`Y=${y}\n`)) return;
  tool("xdotool", "mousemove", "--sync", String(x), String(y));
}

const click = (count = 1) => tool("xdotool", "click", "--repeat", String(count), "--delay", "80", "1");

// A point of the page (CSS pixels at scale 1) on the screen.
function onScreen(point) {
  const { x, y } = geometry();
  return { x: x + point.x, y: y + point.y };
}

// Follows the window manager's states of the window as they change, so that a state which lasts
// only a moment is seen too. (The start-up shows the main window once more 10 s after it began,
// which brings a window minimized before then back.)
async function watchStates() {
  const spy = spawn("xprop", ["-spy", "-id", windowId, "WM_STATE", "_NET_WM_STATE"], { stdio: ["ignore", "pipe", "ignore"] });
  let seen = "";
  spy.stdout.on("data", (chunk) => (seen += chunk));
  await waitFor(() => seen.includes("window state:"), 5000, "xprop to report the window's state");
  return { seen: () => seen, stop: () => spy.kill() };
}

const maximizedStates = ["_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_MAXIMIZED_VERT"];
const isMaximizedByWm = () => maximizedStates.every((state) => windowState().ewmh.includes(state));

// Clicks a button of the bar with the real pointer. (A WebDriver click waits for the page to draw
// again, which an iconified window never does.)
async function clickButton(app, label) {
  const centre = await app.session.execute(`
    const button = document.querySelector('header button[aria-label="' + arguments[0] + '"]');
    if (!button) return null;
    const { left, top, width, height } = button.getBoundingClientRect();
    return { x: Math.round(left + width / 2), y: Math.round(top + height / 2) };`, label);
  assert.ok(centre, `no button labelled "${label}" in the title bar`);
  movePointer(onScreen(centre));
  click();
}

const hasButton = (app, label) =>
  app.session.execute(`return document.querySelector('header button[aria-label="' + arguments[0] + '"]') !== null`, label);

// The screen point in the middle of the bar's title, which is a drag region.
async function titlePoint(app) {
  return onScreen(await app.session.execute(`
    const title = [...document.querySelectorAll("header [data-brenlo-drag-region]")].find((el) => el.textContent.trim() === "Brenlo");
    const { left, top, width, height } = title.getBoundingClientRect();
    return { x: Math.round(left + width / 2), y: Math.round(top + height / 2) };`));
}

// Maximizes the window with `maximize`, checks that it fills the screen and that the bar shows
// the restore button, then restores it with `restore` and checks that it is back where it was.
async function maximizeAndRestore(app, maximize, restore) {
  const before = geometry();
  await maximize();
  await waitFor(isMaximizedByWm, 5000, "the window to be maximized");
  await waitFor(() => JSON.stringify(geometry()) === JSON.stringify(screen()), 5000, "the window to fill the screen");
  // The bar learns of the new state: the same button now restores.
  await waitFor(() => hasButton(app, "向下还原"), 5000, "the restore button");
  assert.deepEqual(await app.invoke("window|is_maximized"), { ok: true, value: true });

  await restore();
  await waitFor(() => !isMaximizedByWm(), 5000, "the window to be restored");
  await waitFor(() => JSON.stringify(geometry()) === JSON.stringify(before), 5000, "the window's former place and size");
  await waitFor(() => hasButton(app, "最大化"), 5000, "the maximize button");
  assert.deepEqual(await app.invoke("window|is_maximized"), { ok: true, value: false });
}

// A process that has ended but was not yet reaped by its parent counts as gone.
function processGone(pid) {
  const stat = `/proc/${pid}/stat`;
  if (!existsSync(stat)) return true;
  try {
    return readFileSync(stat, "utf8").replace(/^.*\) /, "").startsWith("Z");
  } catch {
    return true;
  }
}

export default {
  name: "title bar",
  windowManager: true,
  options: {
    config: {
      mode: "offline",
      repositories: [{ id: "e2e", name: "e2e", kind: "local", local: { root_path: repositoryRoot } }],
      active_repository_id: "e2e",
    },
  },
  tests: [
    ["the main window is shown undecorated by the window manager", async (app) => {
      await app.waitForSplashClosed();
      await app.waitForShownWindow(WINDOW.width, WINDOW.height);
      // The closed splash may take a moment more to leave the screen, and so may the window of a
      // program that an earlier test ended: the main window is this program's window of its size.
      const ids = await waitFor(() => {
        const found = shownWindows().filter((w) => w.pid === app.programPid() && w.size === `${WINDOW.width}x${WINDOW.height}`);
        return found.length === 1 ? found.map((w) => w.id) : null;
      }, 10000, "the main window on screen").catch((error) => {
        throw new Error(`${error.message}; windows titled Brenlo on screen: ${JSON.stringify(shownWindows())}`);
      });
      windowId = ids[0];
      shownAt = geometry();
      // The window manager draws no frame of its own around the drawn title bar.
      assert.match(tool("xprop", "-id", windowId, "_NET_FRAME_EXTENTS"), /= 0, 0, 0, 0$/m);
      await waitFor(() => hasButton(app, "最小化"), 15000, "the title bar");
      assert.equal(windowState().icccm, "Normal");
    }],

    ["minimize iconifies the window", async (app) => {
      const states = await watchStates();
      try {
        await clickButton(app, "最小化");
        await waitFor(() => /window state: Iconic/.test(states.seen()), 5000, "the window to be iconified");
        await waitFor(() => states.seen().includes("_NET_WM_STATE_HIDDEN"), 5000, "the window to be hidden");
      } finally {
        states.stop();
      }
      tool("xdotool", "windowactivate", "--sync", windowId);
      await waitFor(() => windowState().icccm === "Normal", 5000, "the window to come back");
      assert.deepEqual(geometry(), shownAt);
    }],

    ["maximize fills the screen and restore brings the window back, whatever its size before", async (app) => {
      // On the runner's screen the window starts with the size of the screen: maximizing it
      // changes no size, and the bar must learn of the new state all the same.
      await maximizeAndRestore(app, () => clickButton(app, "最大化"), () => clickButton(app, "向下还原"));
      // A window smaller than the screen, as after the user has resized it.
      tool("xdotool", "windowsize", "--sync", windowId, "1000", "700");
      tool("xdotool", "windowmove", "--sync", windowId, "100", "40");
      assert.deepEqual(geometry(), { x: 100, y: 40, width: 1000, height: 700 });
      await maximizeAndRestore(app, () => clickButton(app, "最大化"), () => clickButton(app, "向下还原"));
    }],

    ["dragging the title moves the window", async (app) => {
      const before = geometry();
      const start = await titlePoint(app);
      const shift = { x: 120, y: 60 };
      const target = { x: start.x + shift.x, y: start.y + shift.y };
      movePointer(start);
      tool("xdotool", "mousedown", "1");
      try {
        // The press reaches the page, which asks the shell to hand the move to the window manager;
        // pointer moves made before the window manager has taken the pointer do not count, so the
        // pointer keeps stepping between the target and a pixel beside it until the window follows.
        await waitFor(() => {
          movePointer({ x: target.x + 1, y: target.y });
          movePointer(target);
          const now = geometry();
          return now.x === before.x + shift.x && now.y === before.y + shift.y;
        }, 5000, "the window to follow the pointer");
      } finally {
        tool("xdotool", "mouseup", "1");
      }
      assert.equal(geometry().width, before.width);
      assert.equal(geometry().height, before.height);
    }],

    ["a quick click on the title leaves the window in place; a double click maximizes and restores", async (app) => {
      const before = geometry();
      // Presses near one another count together as a double click, so each kind of click here
      // goes to its own part of the title, away from the middle where the drag began.
      const doubleClickTitle = async () => {
        const { x, y } = await titlePoint(app);
        movePointer({ x: x + 150, y });
        click(2);
      };
      // Press and release come before the page asks for the move: no move may start then, or the
      // window would follow the pointer below until the next click.
      const middle = await titlePoint(app);
      movePointer({ x: middle.x - 150, y: middle.y });
      click();
      movePointer({ x: middle.x, y: middle.y + 200 });
      await maximizeAndRestore(app, doubleClickTitle, doubleClickTitle);
      assert.deepEqual(geometry(), before);
    }],

    ["close ends the program", async (app) => {
      const pid = Number((tool("xprop", "-id", windowId, "_NET_WM_PID").match(/= (\d+)/) || [])[1]);
      assert.ok(pid > 0, "the window names its process");
      await clickButton(app, "关闭");
      await waitFor(() => processGone(pid), 10000, "the program to exit");
    }],
  ],
};
