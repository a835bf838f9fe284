// Unsaved typing is never lost with the window that holds it: closing the main window (through the
// window manager, the title bar or Ctrl+Q) with unsaved edits asks first, and Cancel keeps the window
// and the text; a program ended by SIGTERM (without asking) or killed while a note holds unsaved
// typing offers it back at the next start, and saving it puts it into the note and lets the kept
// copy go; a main page whose web process ends comes back with the typing restored and unsaved, and
// closing without saving then drops the kept copy and leaves the note as it was on disk; a page
// that hangs does not keep its window from closing, and its typing stays kept. The kept copy never
// lands in the repository.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { APP_DIR_NAME, isRunning, processesOf, shownWindows, waitFor } from "../lib/app.mjs";
import { artifactFolder, click, clickWhenEnabled, focusInside, saveScreenshot, sendKeys, waitForText } from "../lib/page.mjs";
import { saveWindowShot, vaultConfig } from "../lib/web_processes.mjs";

const CONTROL = "\uE009";
const END = "\uE010";

const vault = mkdtempSync("/tmp/brenlo-e2e-unsaved-");
const NOTE = join(vault, "Kept.md");
const ON_DISK = "# Kept\n\nWritten before.\n";
writeFileSync(NOTE, ON_DISK);

const keptFolder = (app) => join(app.paths.configHome, APP_DIR_NAME, "unsaved");
const keptFiles = (app) => (existsSync(keptFolder(app)) ? readdirSync(keptFolder(app)) : []);
/** The text kept of a note: what follows the header line of its one kept file; null when none is kept. */
function keptText(app) {
  const [file] = keptFiles(app);
  if (!file) return null;
  const bytes = readFileSync(join(keptFolder(app), file), "utf8");
  return bytes.slice(bytes.indexOf("\n") + 1);
}
const vaultFiles = () => readdirSync(vault).sort();

const editorText = (app) => app.session.execute(
  "return [...document.querySelectorAll('.cm-content .cm-line')].map((line) => line.textContent).join('\\n')");
const pageState = (app) => app.session.execute(`
  const dialog = document.querySelector('[data-testid="unsaved-dialog"]');
  return {
    name: document.querySelector('[data-testid="doc-name"]')?.textContent ?? null,
    unsaved: Boolean(document.querySelector('[data-testid="unsaved-badge"]')),
    dialog: dialog ? dialog.textContent : null,
  };`);

async function openInSource(app) {
  await app.session.execute("location.hash = arguments[0]", `#/docs?${new URLSearchParams({ file: NOTE, src: "local", repo: "vault" })}`);
  await waitFor(async () => (await pageState(app)).name === "Kept.md", 20000, "the note open");
  await clickWhenEnabled(app, '[data-mode="source"]');
  await waitFor(() => app.session.execute("return Boolean(document.querySelector('.cm-content'))"), 20000, "the source editor");
}

/** Types `text` at the end of the note and waits until the page shows it unsaved and has kept it. */
async function typeAtEnd(app, text) {
  await focusInside(app, ".cm-content");
  await sendKeys(app, [CONTROL, END], text);
  await waitFor(async () => (await editorText(app)).endsWith(text) && (await pageState(app)).unsaved, 20000, "the typing shown unsaved");
  await waitFor(() => keptText(app)?.endsWith(text), 20000, "the typing kept");
}

const mainWindowId = (app) => waitFor(() => shownWindows().find((window) => window.pid === app.programPid())?.id, 20000, "the main window on the display");

/** The three ways a user closes the main window; the first two leave the page a message it cannot answer. */
const CLOSE_WAYS = [
  ["the window manager", async (app) => execFileSync("wmctrl", ["-i", "-c", await mainWindowId(app)])],
  ["the title bar", (app) => app.session.execute('document.querySelector(\'header button[aria-label="关闭"]\').click()')],
  ["Ctrl+Q", (app) => sendKeys(app, [CONTROL, "q"])],
];

const waitForDialog = (app) => waitFor(async () => (await pageState(app)).dialog, 20000, "the unsaved-changes dialog");

/** Sends keys to the focused window of the display, as the keyboard does. */
const pressKeys = (...keys) => execFileSync("xdotool", ["key", "--delay", "60", ...keys]);

/** The mean brightness (0 to 1) of the window `id` as the display shows it. */
const brightness = (id) => Number(execFileSync("import", ["-window", id, "-colorspace", "Gray", "-format", "%[fx:mean]", "info:"], { encoding: "utf8" }));

/** Copies the whole text of the source editor of the window `id` (clicked at `x`, `y`) and answers it. */
function copiedEditorText(id, x, y) {
  execFileSync("xdotool", ["windowactivate", "--sync", id, "mousemove", "--window", id, String(x), String(y), "click", "1"]);
  pressKeys("ctrl+a", "ctrl+c");
  try {
    return execFileSync("xclip", ["-o", "-selection", "clipboard"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
  } catch {
    return "";
  }
}

/**
 * Waits for `probe` about a window whose WebDriver session has ended with its web process; on a
 * time-out the display's picture is kept, since the runner can no longer take the window's own.
 */
async function displayedAfterEnd(buildDir, what, probe) {
  try {
    return await waitFor(probe, 60000, what);
  } catch (error) {
    const shot = join(artifactFolder(buildDir), `unsaved-restore-failed-${Date.now()}.png`);
    try {
      saveWindowShot("Brenlo", shot);
    } catch {
      throw error;  // no window left to picture: the time-out says all there is
    }
    throw new Error(`${error.message}; the window then: ${shot}`);
  }
}

export default {
  name: "docs unsaved close",
  windowManager: true,
  options: { config: vaultConfig(vault) },
  after: () => rmSync(vault, { recursive: true, force: true }),
  tests: [
    ["closing the main window with unsaved edits asks, however it is closed, and Cancel keeps the window and the text", async (app, { buildDir }) => {
      await app.waitForShownWindow(1280, 800);
      await app.waitForSplashClosed();
      await openInSource(app);
      await typeAtEnd(app, "Typed now.");
      for (const [way, close] of CLOSE_WAYS) {
        await close(app);
        const message = await waitForDialog(app);
        assert.match(message, /关闭窗口前，是否保存当前内容？/, way);
        if (way === "the window manager") await saveScreenshot(app, buildDir, "unsaved-close-dialog");
        await click(app, "取消", { within: '[data-testid="unsaved-dialog"]' });
        await waitFor(async () => (await pageState(app)).dialog === null, 20000, `the dialog gone (${way})`);
        assert.ok((await editorText(app)).endsWith("Typed now."), way);
        assert.equal((await pageState(app)).unsaved, true, way);
        assert.ok(isRunning(processesOf([app.programPid()])[0]), `the program ended on Cancel (${way})`);
      }
      assert.equal(readFileSync(NOTE, "utf8"), ON_DISK);
      assert.deepEqual(vaultFiles(), ["Kept.md"]);
    }],

    ["a program ended by SIGTERM or killed with unsaved typing offers it back at the next start; saving it lets the kept copy go", async (app) => {
      // The note holds the typing of the test before; run alone, the test types it itself.
      if (!keptText(app)?.endsWith("Typed now.")) {
        await app.waitForShownWindow(1280, 800);
        await app.waitForSplashClosed();
        await openInSource(app);
        await typeAtEnd(app, "Typed now.");
      }
      for (const signal of ["SIGTERM", "SIGKILL"]) {
        // The typing, kept (after the first signal, the typing offered back).
        await waitFor(() => keptText(app)?.endsWith("Typed now."), 20000, `the typing kept before ${signal}`);
        const program = processesOf([app.programPid()])[0];
        process.kill(program.pid, signal);
        await waitFor(() => !isRunning(program), 30000, `the program to end on ${signal} without asking`);
        await app.restart();
        await app.waitForShownWindow(1280, 800);
        await app.inWindow("main");
        await waitForText(app, "已恢复「Kept.md」未保存的修改");
        await waitFor(async () => (await pageState(app)).unsaved && (await pageState(app)).name === "Kept.md", 20000, "the note open, unsaved");
        await clickWhenEnabled(app, '[data-mode="source"]');
        await waitFor(async () => (await editorText(app)).endsWith("Written before.\nTyped now."), 20000, `the kept typing in the editor after ${signal}`);
        assert.equal(readFileSync(NOTE, "utf8"), ON_DISK, "the kept typing went into the note before it was saved");
      }
      await clickWhenEnabled(app, '[data-tool="save"]');
      await waitFor(() => readFileSync(NOTE, "utf8") === `${ON_DISK}Typed now.`, 20000, "the note saved");
      await waitFor(() => keptFiles(app).length === 0, 20000, "the kept copy dropped once saved");
      assert.deepEqual(vaultFiles(), ["Kept.md"]);
    }],

    ["a main page whose web process ends comes back with the typing restored and unsaved; closing without saving drops it", async (app, { buildDir }) => {
      // The note as the test before saved it; run alone, as it was written.
      const saved = readFileSync(NOTE, "utf8");
      await openInSource(app);
      await typeAtEnd(app, " And more.");
      const id = await mainWindowId(app);
      const geometry = execFileSync("xdotool", ["getwindowgeometry", "--shell", id], { encoding: "utf8" });
      const [width, height] = ["WIDTH", "HEIGHT"].map((key) => Number(geometry.match(new RegExp(`${key}=(\\d+)`))[1]));
      const before = new Set(app.webProcessPids());
      for (const pid of before) process.kill(pid, "SIGKILL");
      // The engine ends the WebDriver session with the page: from here on the window is driven
      // from the display. The page comes back with the note in the source view and the typing in it.
      const expected = `${saved} And more.`;
      await displayedAfterEnd(buildDir, "the typing back in the editor", () => {
        const copied = copiedEditorText(id, Math.round(width / 2), Math.round(height / 2));
        // What was copied instead tells a failure's cause: a notice, one line, another view.
        if (copied.trimEnd() !== expected.trimEnd()) throw new Error(`copied ${JSON.stringify(copied.slice(0, 300))}`);
        return true;
      });
      saveWindowShot("Brenlo", join(artifactFolder(buildDir), "unsaved-restored-after-web-process-end.png"));
      // Marked unsaved: Ctrl+Q asks (the dialog's backdrop darkens the window) rather than closing.
      // Cancel has the focus; Tab goes on to Don't save.
      const program = processesOf([app.programPid()])[0];
      const lit = brightness(id);
      pressKeys("ctrl+q");
      await waitFor(() => brightness(id) < lit * 0.7, 20000, "the unsaved-changes dialog over the window");
      assert.ok(isRunning(program), "the program closed without asking");
      pressKeys("Tab", "Return");
      await waitFor(() => !isRunning(program), 30000, "the program to close without saving");
      assert.equal(readFileSync(NOTE, "utf8"), saved);
      assert.deepEqual(keptFiles(app), []);
      assert.deepEqual(vaultFiles(), ["Kept.md"]);
    }],

    ["a page that hangs does not keep the window manager from closing its window, and its typing stays kept", async (app) => {
      await app.restart();
      await app.waitForShownWindow(1280, 800);
      await app.waitForSplashClosed();
      await openInSource(app);
      await typeAtEnd(app, " Typed, then hung.");
      const program = processesOf([app.programPid()])[0];
      const id = await mainWindowId(app);
      // A stopped web process is a page that never answers.
      const stopped = app.webProcessPids();
      for (const pid of stopped) process.kill(pid, "SIGSTOP");
      try {
        execFileSync("wmctrl", ["-i", "-c", id]);
        await waitFor(() => !isRunning(program), 60000, "the window of the hung page to close");
      } finally {
        for (const known of processesOf(stopped).filter(isRunning)) process.kill(known.pid, "SIGKILL");
      }
      assert.ok(keptText(app)?.endsWith(" Typed, then hung."));
      assert.equal(readFileSync(NOTE, "utf8"), `${ON_DISK}Typed now.`);
    }],
  ],
};
