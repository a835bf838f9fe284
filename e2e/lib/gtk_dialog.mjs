// Working a GTK file chooser of the real program from the outside, as a user at the keyboard.
import { execFileSync } from "node:child_process";
import { waitFor } from "./app.mjs";
import { sleep } from "./webdriver.mjs";

const xdotool = (...args) => execFileSync("xdotool", args, { encoding: "utf8" }).trim();

// Waits for the chooser with this title and gives it the keyboard.
export async function focusDialog(title) {
  const id = await waitFor(() => {
    try {
      return xdotool("search", "--onlyvisible", "--name", `^${title}$`).split("\n")[0] || null;
    } catch {
      return null;  // xdotool exits 1 while nothing matches
    }
  }, 20000, `the dialog "${title}"`);
  await waitFor(() => {
    xdotool("windowfocus", "--sync", id);
    return xdotool("getwindowfocus") === id;
  }, 10000, `the keyboard focus on "${title}"`);
  // A chooser that has just been mapped drops keys until GTK has set it up.
  await sleep(500);
  return id;
}

// Puts a whole path into the chooser's location and confirms it once the location holds exactly
// that path, again while the chooser stays open. The path goes in through the clipboard and is
// read back the same way before Return: on a busy machine GTK may drop keys of a chooser still
// settling (a lost key would save or open somewhere else), typed characters outside the keyboard's
// map may come out wrong, and the location's completion may take a Return for itself. A chooser
// that took the path late, while the next try was about to start, is gone by then: the keys are
// not sent to a window that no longer is.
export async function choosePath(dialogId, path) {
  await waitFor(async () => {
    if (!isShown(dialogId)) return true;
    xdotool("windowfocus", "--sync", dialogId);
    setClipboard(path);
    xdotool("key", "ctrl+l");
    xdotool("key", "ctrl+a");
    xdotool("key", "ctrl+v");
    await sleep(300);
    setClipboard("");
    xdotool("key", "ctrl+a");
    xdotool("key", "ctrl+c");
    if (!(await waitFor(async () => clipboard() === path, 1000, "the location read back").catch(() => false))) return false;
    xdotool("key", "Return");
    return waitFor(() => !isShown(dialogId), 2000, "the chooser to close").catch(() => false);
  }, 40000, `the chooser to take ${path}`);
}

const setClipboard = (text) => execFileSync("xclip", ["-selection", "clipboard", "-i"], { input: text, stdio: ["pipe", "ignore", "ignore"] });

function clipboard() {
  try {
    return execFileSync("xclip", ["-selection", "clipboard", "-o"], { encoding: "utf8", timeout: 2000 });
  } catch {
    return null;  // nothing owns the clipboard yet
  }
}

// Cancels the chooser with Escape, again while it stays open: a chooser still settling drops keys.
export async function cancelChooser(dialogId) {
  await waitFor(async () => {
    if (!isShown(dialogId)) return true;
    xdotool("windowfocus", "--sync", dialogId);
    xdotool("key", "Escape");
    return waitFor(() => !isShown(dialogId), 2000, "the chooser to close").catch(() => false);
  }, 20000, "the chooser to cancel");
}

// True while the window is mapped. Asked of the window itself: a search of every window can fail
// while others come and go, which would read as the chooser gone.
function isShown(windowId) {
  try {
    return /Map State: IsViewable/.test(execFileSync("xwininfo", ["-id", windowId], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }));
  } catch {
    return false;  // xwininfo fails once the window is gone
  }
}
