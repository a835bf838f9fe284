// A stand-in for an OpenAI-style model service on the loopback address, for the AI pages of the
// llm edition. It answers POST <url>/chat/completions:
//   - streamed (chat): a short answer citing [1] in three fragments (or the fragments it was
//     started with), then a usage-only event; a
//     question containing LONG_QUESTION_MARK streams one fragment per tick until the client goes
//     away (at most MAX_LONG_FRAGMENTS);
//   - whole (ingest steps, connection test): the analysis step's JSON for a prompt that asks for
//     an analysis, a page body otherwise, always with reported usage.
// A source can be held: its requests wait until `release()`, so a test can act while a job runs.
import { createServer } from "node:http";

export const LONG_QUESTION_MARK = "长篇";
export const CHAT_FRAGMENTS = ["潮汐由", "月球引力", "引起[1]。"];
export const USAGE = { prompt_tokens: 120, completion_tokens: 30 };
const MAX_LONG_FRAGMENTS = 1200;
const LONG_TICK_MS = 50;

const sourceNameOf = (prompt) => (/来源文件：(.*)/.exec(prompt)?.[1] ?? "未命名资料").trim();

function wholeAnswer(prompt) {
  if (prompt === "Reply with OK") return "OK from the double";
  const name = sourceNameOf(prompt);
  const title = name.replace(/^.*\//, "").replace(/\.md$/, "");
  if (prompt.includes("分析")) {
    return JSON.stringify({ title, page_type: "concept", summary: `${title} 的摘要`, topics: ["潮汐"], links: [] });
  }
  return `# ${title}\n\n${title} 讲的是潮汐与月球引力。\n`;
}

export class LlmDouble {
  static async start({ chatFragments = CHAT_FRAGMENTS } = {}) {
    const double = new LlmDouble(chatFragments);
    await new Promise((resolve) => double.server.listen(0, "127.0.0.1", resolve));
    return double;
  }

  constructor(chatFragments) {
    this.chatFragments = chatFragments;
    this.requests = [];
    this.held = null;
    this.server = createServer((request, response) => this.handle(request, response));
  }

  get url() {
    return `http://127.0.0.1:${this.server.address().port}/v1`;
  }

  /** Requests for the source whose name contains `name` wait until `release()`. */
  hold(name) {
    let release;
    const gate = new Promise((resolve) => (release = resolve));
    this.held = { name, gate, release };
  }

  release() {
    this.held?.release();
    this.held = null;
  }

  /** True once a held source's request has arrived. */
  isHolding() {
    return this.held !== null && this.requests.some((prompt) => prompt.includes(this.held.name));
  }

  async handle(request, response) {
    let body = "";
    for await (const chunk of request) body += chunk;
    const { messages = [], stream = false } = JSON.parse(body || "{}");
    const prompt = messages.at(-1)?.content ?? "";
    this.requests.push(prompt);
    if (this.held && prompt.includes(this.held.name)) await this.held.gate;
    if (stream) return this.stream(prompt, response);
    response.writeHead(200, { "Content-Type": "application/json" });
    response.end(JSON.stringify({ choices: [{ message: { role: "assistant", content: wholeAnswer(prompt) } }], usage: USAGE }));
  }

  stream(prompt, response) {
    response.writeHead(200, { "Content-Type": "text/event-stream" });
    const send = (event) => response.write(`data: ${JSON.stringify(event)}\n\n`);
    const fragment = (text) => send({ choices: [{ delta: { content: text } }] });
    if (!prompt.includes(LONG_QUESTION_MARK)) {
      this.chatFragments.forEach(fragment);
      send({ choices: [], usage: USAGE });
      response.end("data: [DONE]\n\n");
      return;
    }
    let count = 0;
    const timer = setInterval(() => {
      count += 1;
      fragment(`第${count}段。`);
      if (count >= MAX_LONG_FRAGMENTS) {
        clearInterval(timer);
        response.end("data: [DONE]\n\n");
      }
    }, LONG_TICK_MS);
    response.on("close", () => clearInterval(timer));
  }

  close() {
    this.release();
    this.server.closeAllConnections();
    return new Promise((resolve) => this.server.close(resolve));
  }
}
