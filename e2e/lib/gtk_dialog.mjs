// Working a GTK file chooser of the real program from the outside, as a user at the keyboard.
import { execFileSync } from "node:child_process";
import { waitFor } from "./app.mjs";
import { sleep } from "./webdriver.mjs";

export const xdotool = (...args) => execFileSync("xdotool", args, { encoding: "utf8" }).trim();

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

// Types a whole path into the focused chooser's location and confirms it.
export async function choosePath(path) {
  xdotool("key", "ctrl+l");
  xdotool("key", "ctrl+a");
  xdotool("type", "--delay", "20", path);
  // Let the location bar's completion settle, or it takes the Return for itself.
  await sleep(500);
  xdotool("key", "Return");
}
