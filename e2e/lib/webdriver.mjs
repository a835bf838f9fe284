// A small WebDriver client: plain HTTP/JSON against WebKitWebDriver, which starts the program.
import { spawn } from "node:child_process";
import { Agent, request as httpRequest } from "node:http";
import { createServer } from "node:net";

export const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export class WebDriverError extends Error {}

// Starts WebKitWebDriver with the given environment (the program inherits it).
export async function startDriver(env) {
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "ignore", "pipe"] });
  let log = "";
  driver.stderr.on("data", (chunk) => (log += chunk));
  const base = `http://127.0.0.1:${port}`;
  // Asked until it answers or ends: a loaded machine may take long to start it, but not a minute.
  const deadline = Date.now() + 60000;
  while (driver.exitCode === null && driver.signalCode === null && Date.now() < deadline) {
    try {
      const { status } = await send(base, "GET", "/status");
      if (status === 200) return { base, process: driver, log: () => log };
    } catch {
      // not listening yet
    }
    await sleep(100);
  }
  driver.kill();
  throw new WebDriverError(`WebKitWebDriver did not start: ${log}`);
}

// One connection kept open to the driver: a test polls the page hundreds of times a minute, and
// a new connection (or the fetch machinery) for each poll cost the run as much processor time as
// the driver and the page spent answering.
const driverConnections = new Agent({ keepAlive: true, maxSockets: 4 });

// Sends one command; answers the reply's status and its parsed body ({} when it is not JSON).
function send(base, method, path, body) {
  const payload = body === undefined ? undefined : JSON.stringify(body);
  const headers = payload === undefined ? {} : { "content-type": "application/json", "content-length": Buffer.byteLength(payload) };
  return new Promise((resolve, reject) => {
    const call = httpRequest(base + path, { method, headers, agent: driverConnections }, (response) => {
      const chunks = [];
      response.on("data", (chunk) => chunks.push(chunk));
      response.on("error", reject);
      response.on("end", () => {
        let reply = {};
        try {
          reply = JSON.parse(Buffer.concat(chunks).toString("utf8"));
        } catch {
          // not JSON: the status alone tells what happened
        }
        resolve({ status: response.statusCode, reply });
      });
    });
    call.on("error", reject);
    call.end(payload);
  });
}

async function request(base, method, path, body) {
  const { status, reply } = await send(base, method, path, body);
  if (status < 200 || status >= 300) {
    const value = reply.value || {};
    throw new WebDriverError(`${method} ${path}: ${value.error || status} ${value.message || ""}`);
  }
  return reply.value;
}

// In the page: switches an outline no one sees on and off in a style sheet of its own, which has
// the page drawn again without changing a pixel of it.
const REDRAW_WITHOUT_CHANGE = `
  let sheet = window.__redrawSheet;
  if (!sheet) {
    sheet = window.__redrawSheet = new CSSStyleSheet();
    document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
  }
  sheet.__on = !sheet.__on;
  sheet.replaceSync(sheet.__on ? "html { outline: 1px solid transparent; }" : "");`;
const REDRAW_PAUSE_MS = 100;

export class Session {
  static async create(driver, binary, args) {
    const value = await request(driver.base, "POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } },
    });
    return new Session(driver, value.sessionId);
  }

  constructor(driver, id) {
    this.driver = driver;
    this.id = id;
  }

  call(method, path, body) {
    return request(this.driver.base, method, `/session/${this.id}${path}`, body);
  }

  navigate(url) {
    return this.call("POST", "/url", { url });
  }
  url() {
    return this.call("GET", "/url");
  }
  // Runs `script` (a function body) in the current window; `arguments` holds `args`.
  execute(script, ...args) {
    return this.call("POST", "/execute/sync", { script, args });
  }
  // As execute; the script calls `arguments[arguments.length - 1]` with its result.
  executeAsync(script, ...args) {
    return this.call("POST", "/execute/async", { script, args });
  }
  handles() {
    return this.call("GET", "/window/handles");
  }
  switchTo(handle) {
    return this.call("POST", "/window", { handle });
  }
  async find(selector) {
    const element = await this.call("POST", "/element", { using: "css selector", value: selector });
    return element[ELEMENT];
  }
  click(element) {
    return this.call("POST", `/element/${element}/click`, {});
  }
  // A click on the element with a modifier key held (e.g. "\uE009" for Control).
  clickWithKey(element, key) {
    const origin = { [ELEMENT]: element };
    return this.call("POST", "/actions", {
      actions: [
        // The key goes down in the first tick and up only after the button has been released.
        { type: "key", id: "keyboard", actions: [{ type: "keyDown", value: key }, { type: "pause", duration: 0 },
          { type: "pause", duration: 0 }, { type: "pause", duration: 0 }, { type: "keyUp", value: key }] },
        { type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
          { type: "pause", duration: 0 }, { type: "pointerMove", origin, x: 0, y: 0 },
          { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }] },
      ],
    });
  }
  // The screenshot (PNG, base64) of the current window. The engine answers it only after the page
  // has next drawn, and a page drawn without compositing draws only what changed: a still page
  // would leave it unanswered for good. So until it is answered the page is made to draw again,
  // by a style that changes nothing on screen (no element or attribute changes, so the page's own
  // observers see nothing). A window that can no longer run scripts gets no more nudges.
  async screenshot() {
    const shot = this.call("GET", "/screenshot");
    let answered = false;
    const settled = shot.then(() => {}, () => {}).then(() => (answered = true));
    while (!answered && await this.execute(REDRAW_WITHOUT_CHANGE).then(() => true, () => false)) {
      await Promise.race([settled, sleep(REDRAW_PAUSE_MS)]);
    }
    return shot;
  }
  // Whether the driver no longer knows the session: the engine ends the session of a page whose
  // web process it ended.
  async gone() {
    try {
      await this.call("GET", "/timeouts");
      return false;
    } catch (error) {
      return /invalid session id/.test(error.message);
    }
  }
  async close() {
    await this.call("DELETE", "").catch(() => {});
  }
}

export { sleep };
