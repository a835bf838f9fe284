// The graph page of a remote repository in the real window against the service's test double:
// a graph reply without files or without graph shows the back end's message with a retry, and a
// good reply is drawn with its counts.
import assert from "node:assert/strict";
import { waitFor } from "../lib/app.mjs";
import { click, waitForText } from "../lib/page.mjs";
import { RemoteDouble } from "../lib/remote_double.mjs";

const PROJECT = "default";
const GRAPH = `/api/v1/projects/${PROJECT}/knowledgegraph`;

const note = (path, title) => ({ path, name: path.split("/").pop(), title, tags: [] });
const GOOD_GRAPH = {
  root: "",
  files: [note("notes/a.md", "Remote A"), note("notes/b.md", "Remote B"), note("c.md", "Remote C")],
  graph: {
    edges: [
      { source: "notes/a.md", raw: "[[b]]", target: "b", kind: "WIKI", line: 1, resolved: "notes/b.md" },
      { source: "notes/b.md", raw: "gone.md", target: "gone", kind: "MARKDOWN", line: 2, resolved: null },
    ],
    outgoing: {},
    backlinks: {},
    brokenLinks: [],
    orphans: ["c.md"],
  },
};

let service;
const graphRequests = async () => (await service.requests()).filter((request) => request.path === GRAPH);
const stats = (app) => app.session.execute("const e = document.querySelector('[data-testid=graph-stats]'); return e ? e.textContent : null");

// Clicks the retry button once it is enabled again, and waits for the service to see the request.
async function retry(app) {
  const before = (await graphRequests()).length;
  await waitFor(async () => {
    await click(app, "重试");
    return true;
  }, 15000, "the retry button");
  await waitFor(async () => (await graphRequests()).length > before, 15000, "the graph request");
}

export default {
  name: "graph page of a remote repository",
  // The service starts first, with a graph reply that lacks its files, so the program's stored
  // configuration can point at it.
  options: async ({ buildDir }) => {
    service = await RemoteDouble.start(buildDir, {
      replies: [
        { method: "GET", path: "/api/v1/health", body: { status: "ok" } },
        { method: "GET", path: `/api/v1/projects/${PROJECT}/files`, body: { files: ["notes/a.md", "notes/b.md", "c.md"] } },
        { method: "GET", path: GRAPH, body: { graph: {} } },
      ],
    });
    return {
      config: { mode: "online", remote: { base_url: service.url, project_id: PROJECT, timeout_ms: 10000, verify_tls: true } },
    };
  },
  after: async () => service?.stop(),
  tests: [
    ["a reply without files shows the service's message", async (app) => {
      // The main window is shown once the start-up is done.
      await app.waitForShownWindow(1280, 800);
      await app.inWindow("main");
      await waitFor(() => click(app, "知识图谱", { selector: "nav a" }).then(() => true), 15000, "the navigation rail");
      await waitForText(app, "内部错误：知识图谱响应缺少 files 数组");
      await waitForText(app, "正在加载远端知识图谱...");
    }],

    ["a reply without graph shows its message after a retry", async (app) => {
      await service.program({ method: "GET", path: GRAPH, body: { files: [] } });
      await retry(app);
      await waitForText(app, "内部错误：知识图谱响应缺少 graph 对象");
      const last = (await graphRequests()).at(-1);
      assert.equal(last.method, "GET");
    }],

    ["a good reply is drawn with its counts", async (app) => {
      await service.program({ method: "GET", path: GRAPH, body: GOOD_GRAPH });
      await retry(app);
      await waitForText(app, "远端知识图谱：3 个笔记 · 2 条链接");
      // c.md is an orphan and hidden by default: a, b and the broken target "gone".
      await waitFor(async () => (await stats(app))?.startsWith("节点 3 · 关系 2 · 缩放 "), 15000, "the counts");
      await waitFor(
        () => app.session.execute("return document.querySelector('[data-testid=graph-canvas]').dataset.drawnNodes ?? null"),
        15000,
        "the first drawn frame",
      );
    }],
  ],
};
