// One run of the real program under WebDriver, in a home of its own: fresh HOME, XDG_CONFIG_HOME
// and XDG_DATA_HOME under /tmp, an optional stored configuration, and a stand-in "browser" that
// the opener starts for http(s) and mailto addresses (it only writes the address to a file).
// The stored configuration is given as a record, or as the file's exact text.
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { availableParallelism, cpus, loadavg } from "node:os";
import { Session, sleep, startDriver } from "./webdriver.mjs";

export const APP_DIR_NAME = "app.brenlo.desktop";

// Saved documents the program opens with the default application reach the stand-in too.
const OPENED_FILE_TYPES = ["application/pdf", "text/plain"];

function makeHome(config) {
  const root = mkdtempSync("/tmp/brenlo-e2e-");
  const home = join(root, "home");
  const configHome = join(root, "config");
  const dataHome = join(root, "data");
  for (const dir of [home, configHome, join(dataHome, "applications")]) mkdirSync(dir, { recursive: true });
  if (config) {
    mkdirSync(join(configHome, APP_DIR_NAME), { recursive: true });
    const text = typeof config === "string" ? config : JSON.stringify(config, null, 2);
    writeFileSync(join(configHome, APP_DIR_NAME, "brenlo-config.json"), text);
  }
  const opened = join(root, "opened.txt");
  const browser = join(root, "fake-browser.sh");
  writeFileSync(browser, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(browser, 0o755);
  writeFileSync(join(dataHome, "applications", "brenlo-e2e-browser.desktop"),
    "[Desktop Entry]\nType=Application\nName=E2E Browser\nNoDisplay=true\n" +
    `Exec=${browser} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;${OPENED_FILE_TYPES.join(";")};\n`);
  writeFileSync(join(configHome, "mimeapps.list"), "[Default Applications]\n" +
    ["http", "https", "mailto"].map((s) => `x-scheme-handler/${s}=brenlo-e2e-browser.desktop\n`).join("") +
    OPENED_FILE_TYPES.map((type) => `${type}=brenlo-e2e-browser.desktop\n`).join(""));
  return { root, home, configHome, dataHome, opened };
}

// The direct children of the process `pid`: those of each of its threads, as the kernel lists
// them (read from /proc rather than by starting pgrep, since a test may ask many times a second).
function childrenOf(pid) {
  let threads;
  try {
    threads = readdirSync(`/proc/${pid}/task`);
  } catch {
    return [];  // gone meanwhile
  }
  return threads.flatMap((thread) => {
    try {
      return readFileSync(`/proc/${pid}/task/${thread}/children`, "utf8").split(" ").filter(Boolean).map(Number);
    } catch {
      return [];  // the thread ended meanwhile
    }
  });
}

// Every process below `pid`, children first.
export function descendants(pid) {
  return childrenOf(pid).flatMap((child) => [child, ...descendants(child)]);
}

// The executable a process runs, or null once it is gone.
function executableOf(pid) {
  try {
    return readlinkSync(`/proc/${pid}/exe`);
  } catch {
    return null;
  }
}

// The state letter and start time (clock ticks since boot) of the process `pid`, or null once it
// is gone. With its id the start time names one process: an id that a process which has ended
// leaves free is soon taken by another.
function statusOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return { state: fields[0], started: fields[19] };
  } catch {
    return null;
  }
}

// The processes `pids`, each named by its id and start time.
export const processesOf = (pids) => pids.map((pid) => ({ pid, started: statusOf(pid)?.started ?? null })).filter((known) => known.started !== null);

// A process that has ended but not yet been reaped by its parent (a zombie) counts as ended.
export function isRunning(known) {
  const status = statusOf(known.pid);
  return status !== null && status.started === known.started && status.state !== "Z";
}

function signal(pid, name) {
  try {
    process.kill(pid, name);
  } catch {
    // already gone
  }
}

// How the program's web engine draws under the test display. An X server without a GPU has
// composited pages rasterised in software by extra threads of the web process, which cost about
// as much processor time as the page itself; drawing without compositing, as the program already
// does for a window it keeps hidden, shows the same pages for much less. The environment the suite
// runs in may set it otherwise (WEBKIT_DISABLE_COMPOSITING_MODE=0 brings compositing back).
const RENDERING = { WEBKIT_DISABLE_COMPOSITING_MODE: "1" };

async function launch(binary, env) {
  const driver = await startDriver(env);
  try {
    return { driver, session: await Session.create(driver, binary, ["--automation"]) };
  } catch (error) {
    driver.process.kill();
    throw error;
  }
}

const SPLASH_SIZE = "440x300";

export class App {
  // `env` adds variables for the program (they reach it through the driver).
  static async start(binary, { config, env: extraEnv = {} } = {}) {
    const paths = makeHome(config);
    const env = { ...RENDERING, ...process.env, ...extraEnv, HOME: paths.home, XDG_CONFIG_HOME: paths.configHome, XDG_DATA_HOME: paths.dataHome };
    delete env.XDG_RUNTIME_DIR;
    try {
      const { driver, session } = await launch(binary, env);
      return new App(paths, driver, session, { binary, env });
    } catch (error) {
      rmSync(paths.root, { recursive: true, force: true });
      throw error;
    }
  }

  constructor(paths, driver, session, launchArgs) {
    this.paths = paths;
    this.driver = driver;
    this.session = session;
    this.launchArgs = launchArgs;
    this.pendingReplies = 0;
    // The program has said its splash is gone: it never comes back in the program's life.
    this.splashClosed = false;
  }

  async stop() {
    await this.#end();
    rmSync(this.paths.root, { recursive: true, force: true, maxRetries: 10 });
  }

  // Ends the program and starts it again in the same home, so what it stored is read anew.
  async restart() {
    await this.#end();
    const { driver, session } = await launch(this.launchArgs.binary, this.launchArgs.env);
    this.driver = driver;
    this.session = session;
    this.splashClosed = false;
  }

  // The program and the web engine's processes write into the home until they end: this returns
  // only once every one of them is gone. The driver ends the program a moment after the session
  // is closed (even when it answers the close with an error), so it is ended only after that: a
  // driver ended first leaves the program running, its windows on the display the next program
  // shares. A program still running once the session has long ended is ended by signal.
  async #end() {
    const processes = processesOf(descendants(this.driver.process.pid));
    // The driver ends the program with its session, but not once the engine has ended the session.
    const sessionGone = await this.session.gone();
    await this.session.close();
    const ended = (what, timeoutMs) => waitFor(() => !processes.some(isRunning), timeoutMs, what, READING).then(() => true, () => false);
    const endedWithSession = !sessionGone && await ended("the program's processes to end with the session", 30000);
    this.driver.process.kill("SIGTERM");  // sends nothing once the driver has ended (its id may be taken)
    if (endedWithSession) return;
    processes.filter(isRunning).forEach((known) => signal(known.pid, "SIGTERM"));
    if (await ended("the program's processes to end on SIGTERM", 10000)) return;
    processes.filter(isRunning).forEach((known) => signal(known.pid, "SIGKILL"));
  }

  // Closes the program as its user does, with the close button of the main window's title bar
  // (the current window must be the main one), and waits until the program's process has ended.
  // Answers the ids of the program's child processes (the web engine's) still running then: the
  // end is watched closely, since such a process ends soon after the program when it outlives it.
  // The click's reply is not awaited: the session ends with the window, and the driver may never
  // answer it.
  async closeThroughTitleBar() {
    const [program] = processesOf([this.programPid()]);
    const children = processesOf(descendants(program.pid));
    const button = await this.session.find('header button[aria-label="关闭"]');
    this.session.click(button).catch(() => {});
    await waitFor(() => !isRunning(program), 30000, "the program to end", 2);
    return children.filter(isRunning).map((known) => known.pid);
  }

  // The process id of the program under test (WebKitWebDriver starts it as its child), or null.
  programPid() {
    const binary = realpathSync(this.launchArgs.binary);
    return childrenOf(this.driver.process.pid).find((pid) => executableOf(pid) === binary) ?? null;
  }

  // The ids of the web engine's page processes of the program: its children that run the web
  // process. A page's process may itself fork for a moment, and such a copy, still running the
  // same executable until it starts another, is no page.
  webProcessPids() {
    const program = this.programPid();
    if (program === null) return [];
    return childrenOf(program).filter((pid) => executableOf(pid)?.endsWith("/WebKitWebProcess"));
  }

  configFile() {
    return join(this.paths.configHome, APP_DIR_NAME, "brenlo-config.json");
  }

  // The addresses the opener has handed to the stand-in browser so far.
  openedUrls() {
    return existsSync(this.paths.opened) ? readFileSync(this.paths.opened, "utf8").split("\n").filter(Boolean) : [];
  }

  // Waits until a window of this program titled "Brenlo" of this size is on screen (the main window
  // is shown by the start-up's timers; until then it is hidden). Windows of other programs on the
  // display do not count.
  async waitForShownWindow(width, height, timeoutMs = 30000) {
    return waitFor(() => {
      const pid = this.programPid();
      return shownWindows().some((window) => window.pid === pid && window.size === `${width}x${height}`);
    }, timeoutMs, `a shown ${width}x${height} window of the program`);
  }

  // The WebDriver handle of the window with this label (waits for it to appear). Any other window
  // than the splash is looked for once the splash is off the display: the driver never answers a
  // command sent to a window as it closes, and the splash closes itself at a moment of its own.
  async handleOf(label, timeoutMs = 20000) {
    return waitFor(async () => {
      if (label !== "splash" && !this.splashClosed && this.splashOnDisplay()) return null;
      for (const handle of await this.session.handles()) {
        await this.session.switchTo(handle);
        const found = await this.session
          .execute("return window.__BRENLO__ ? window.__BRENLO__.window.label : null")
          .catch(() => null);
        if (found === label) return handle;
      }
      return null;
    }, timeoutMs, `window ${label}`);
  }

  // Whether the program's splash window (shown or about to be) is on the display.
  splashOnDisplay() {
    const pid = this.programPid();
    const windows = programWindows({ hidden: true });
    return windows === null || windows.some((window) => window.pid === pid && window.size === SPLASH_SIZE);
  }

  async inWindow(label) {
    await this.session.switchTo(await this.handleOf(label));
  }

  // Runs `script` (a function body, with `arguments`) in the current window when it may close that
  // window: the step's own script answers first and `script` runs after it, in a task of its own.
  // (A window that closes while a script of the session still runs in it leaves the script without
  // a result.) Even so, on a busy machine the window may be gone before the answer is read: a window
  // that went away ends the step as well, as does one that closes for its own reasons (the splash
  // closes itself); any other failure is the step's. Whatever `script` returns is lost: wait for
  // its effect instead.
  async executeClosing(script, ...args) {
    const handle = await this.session.call("GET", "/window");
    try {
      await this.session.execute(
        `const args = arguments; setTimeout(() => (function () { ${script} }).apply(null, args));`,
        ...args);
    } catch (error) {
      if ((await this.session.handles()).includes(handle)) throw error;
    }
  }

  // Starts `command` in the current window when the command may close that window (see
  // executeClosing); its reply is lost with the window.
  invokeClosing(command, args = {}) {
    return this.executeClosing("window.__BRENLO__.invoke(arguments[0], arguments[1]).catch(() => {})", command, args);
  }

  // Waits until the splash has closed (the main window closes it once the page is up, the shell's
  // fallback 10 s after setup), so that the window list holds only the windows a test made.
  async waitForSplashClosed() {
    await this.inWindow("main");
    await waitFor(async () => !(await this.invoke("window|get_all_windows")).value.includes("splash"), 20000, "the splash to close");
    this.splashClosed = true;
  }

  // Starts `command` in the current window without waiting for it, for a command that waits on
  // the user (a native dialog) longer than a script of the session may run; the returned
  // function waits up to `timeoutMs` for the reply, shaped as invoke's.
  async invokeLater(command, args = {}, timeoutMs = 30000) {
    const key = `__brenloReply${++this.pendingReplies}`;
    await this.session.execute(
      `const [command, args, key] = arguments;
       window.__BRENLO__.invoke(command, args).then(
         (value) => { window[key] = { ok: true, value: value === undefined ? null : value }; },
         (error) => { window[key] = { ok: false, error: typeof error === "string" ? error : String(error) }; });`,
      command, args, key);
    return () => waitFor(() => this.session.execute(`return window[arguments[0]] ?? null`, key), timeoutMs, `the reply to ${command}`);
  }

  // Calls the shell's invoke in the current window; answers {ok, value} or {ok: false, error}.
  invoke(command, args = {}) {
    return this.session.executeAsync(
      `const [command, args, done] = arguments;
       window.__BRENLO__.invoke(command, args).then(
         (value) => done({ ok: true, value: value === undefined ? null : value }),
         (error) => done({ ok: false, error: typeof error === "string" ? error : String(error) }));`,
      command, args);
  }
}

// How much longer every wait may take than the time a test names: the web engine, the program,
// the driver and the display share the processors the run may use, so on two of them (a small CI
// machine), or on a machine whose processors other work keeps busy, each step takes several
// times as long. Read when a wait starts, since the machine's load changes during a run.
// BRENLO_E2E_TIME_SCALE sets it by hand.
function timeScale() {
  const fixed = Number(process.env.BRENLO_E2E_TIME_SCALE);
  if (fixed > 0) return fixed;
  const fewProcessors = availableParallelism() <= 2 ? 4 : 1;
  const waitingPerProcessor = Math.ceil(loadavg()[0] / cpus().length);
  return Math.max(fewProcessors, Math.min(waitingPerProcessor, 6));
}

export const READING = "reading";

// Polls `probe` every `intervalMs` until it answers something other than null/undefined/false,
// for at most `timeoutMs` (stretched by timeScale()). With `intervalMs` READING the pauses start
// short and grow to 100 ms: for a probe that only reads, so that a state the page reaches at
// once is seen at once, and one it takes long to reach costs no more round trips than before. A
// probe that acts (clicks, keys) keeps a fixed pace, so the page has the time to answer each act.
export async function waitFor(probe, timeoutMs, what, intervalMs = 100) {
  const deadline = Date.now() + timeoutMs * timeScale();
  let pause = intervalMs === READING ? 10 : intervalMs;
  let last;
  while (Date.now() < deadline) {
    try {
      last = await probe();
      if (last !== null && last !== undefined && last !== false) return last;
    } catch (error) {
      last = error;
    }
    await sleep(pause);
    if (intervalMs === READING) pause = Math.min(pause * 2, 100);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last instanceof Error ? last.message : JSON.stringify(last)})`);
}

// The windows titled "Brenlo" that are mapped on the display: X id, size ("WxH") and owning
// process. One xdotool run answers for all of them: on a loaded machine every extra process started
// costs a poll its chance to see a window that shows only briefly (the splash).
export function shownWindows() {
  return programWindows() ?? [];
}

// The windows titled "Brenlo" on the display, the hidden ones too with `hidden`; null when one went
// away while they were read (the next poll looks again).
function programWindows({ hidden = false } = {}) {
  let report;
  try {
    report = execFileSync("xdotool", ["search", ...(hidden ? [] : ["--onlyvisible"]), "--name", "^Brenlo$", "getwindowpid", "%@", "getwindowgeometry", "%@"],
      { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
  } catch (error) {
    return error.status === 1 && !error.stdout ? [] : null;  // xdotool ends with 1 when nothing matches
  }
  const pids = report.match(/^\d+$/gm) ?? [];
  const windows = [...report.matchAll(/^Window (\d+)[\s\S]*?Geometry: (\d+x\d+)/gm)];
  return windows.map(([, id, size], index) => ({ id, size, pid: Number(pids[index]) }));
}
