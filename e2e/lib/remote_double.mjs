// The remote project service's test double (build/brenlo-remote-double) run beside the real
// window: start it, program its replies, read the requests it received, stop it. The program
// prints its base URL once listening and is programmed over HTTP under /__double/.
import { spawn } from "node:child_process";
import { join } from "node:path";

const started = new Set();
// A test that fails halfway leaves no double behind.
process.once("exit", () => started.forEach((child) => child.kill("SIGTERM")));

export class RemoteDouble {
  // Starts the double from the build folder; `replies` (optional) are programmed before it answers.
  // `port` (optional) brings a stopped double back at the address it had.
  static async start(buildDir, { replies, port } = {}) {
    const args = port ? ["--port", String(port)] : [];
    const child = spawn(join(buildDir, "brenlo-remote-double"), args, { stdio: ["pipe", "pipe", "pipe"] });
    started.add(child);
    let stderr = "";
    child.stderr.on("data", (chunk) => (stderr += chunk));
    const url = await new Promise((resolve, reject) => {
      let stdout = "";
      const onData = (chunk) => {
        stdout += chunk;
        const end = stdout.indexOf("\n");
        if (end < 0) return;
        child.stdout.off("data", onData);
        resolve(stdout.slice(0, end));
      };
      child.stdout.on("data", onData);
      child.once("error", reject);
      child.once("exit", (code, signal) => reject(new Error(`brenlo-remote-double ended (${code ?? signal}) before listening: ${stderr}`)));
    });
    const double = new RemoteDouble(child, url);
    if (replies) await double.program(replies);
    return double;
  }

  constructor(child, url) {
    this.child = child;
    this.url = url;
    this.port = Number(new URL(url).port);
    this.exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  }

  // Programs one reply or a list of them: {method, path, status?, body?, content_type?, delay_ms?};
  // a body that is not a string is sent as its JSON text.
  async program(replies) {
    const list = (Array.isArray(replies) ? replies : [replies]).map((reply) =>
      reply.body === undefined || typeof reply.body === "string" ? reply : { ...reply, body: JSON.stringify(reply.body) });
    await this.#control("POST", "replies", list);
  }

  // The requests received so far, in arrival order: {method, path, query: [[key, value]...],
  // raw_query, headers: [[name, value]...], body, parts: [{name, filename, content_type, content}]}.
  requests() {
    return this.#control("GET", "requests");
  }

  // Forgets every programmed reply and every recorded request.
  async reset() {
    await this.#control("POST", "reset");
  }

  // Stops it with SIGTERM; answers how it ended ({code: 0, signal: null} for a clean stop).
  async stop() {
    if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill("SIGTERM");
    const ended = await this.exited;
    started.delete(this.child);
    return ended;
  }

  async #control(method, route, body) {
    const response = await fetch(`${this.url}/__double/${route}`, {
      method,
      headers: body === undefined ? {} : { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const reply = await response.json();
    if (!response.ok) throw new Error(`remote double ${method} ${route}: ${response.status} ${reply.detail}`);
    return reply;
  }
}

// The value of a recorded request's header, names compared without case; undefined when absent.
export function headerOf(request, name) {
  const found = request.headers.find(([key]) => key.toLowerCase() === name.toLowerCase());
  return found && found[1];
}

// The project the end-to-end tests use on the double, and the program's settings that reach it.
export const PROJECT = "default";
export const onlineConfig = (service) => ({
  mode: "online",
  remote: { base_url: service.url, project_id: PROJECT, token: "e2e-token", timeout_ms: 10000, verify_tls: true },
});

// The double's replies for a project listing `files` whose notes may be written.
export const writableProjectReplies = (files) => [
  { method: "GET", path: "/api/v1/health", body: { status: "ok" } },
  { method: "GET", path: `/api/v1/projects/${PROJECT}/files`, body: { files } },
  { method: "PATCH", path: `/api/v1/projects/${PROJECT}/files/content`, body: { rev: "2" } },
];
