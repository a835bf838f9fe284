// A note of a remote repository on the documents page, against the remote service's double: a
// save writes it; with the service stopped a save keeps the text as an offline draft and says so;
// once the service is back the draft syncs from the data settings.
import assert from "node:assert/strict";
import { waitFor } from "../lib/app.mjs";
import { click, clickWhenEnabled, focusInside, waitForText } from "../lib/page.mjs";
import { RemoteDouble } from "../lib/remote_double.mjs";

const CONTROL = "\uE009";
const END = "\uE010";
const PROJECT = "default";
const CONTENT = `/api/v1/projects/${PROJECT}/files/content`;
const DRAFT_NOTE = "（内容已存为本地草稿，可在「设置 → 数据源」重试同步）";
const REPLIES = [
  { method: "GET", path: "/api/v1/health", body: { status: "ok" } },
  { method: "GET", path: `/api/v1/projects/${PROJECT}/files`, body: { files: ["notes/r.md"] } },
  { method: "GET", path: CONTENT, body: { content: "# Remote\n" } },
  { method: "PATCH", path: CONTENT, body: { rev: "2" } },
];

let service;

const writes = async () => (await service.requests()).filter((request) => request.method === "PATCH").map((request) => JSON.parse(request.body));

const unsaved = (app) => app.session.execute("return Boolean(document.querySelector('[data-testid=unsaved-badge]'))");

const editorText = (app) => app.session.execute("return document.querySelector('.cm-content')?.textContent ?? null");

// Types `text` at the end of the source editor, once the editor has the keyboard focus: keys
// sent before it has (a busy machine still settling the page) reach nothing.
async function typeAtEnd(app, text) {
  const before = await editorText(app);
  await focusInside(app, ".cm-content");
  const actions = [
    { type: "keyDown", value: CONTROL }, { type: "keyDown", value: END }, { type: "keyUp", value: END }, { type: "keyUp", value: CONTROL },
    ...[...text].flatMap((char) => [{ type: "keyDown", value: char }, { type: "keyUp", value: char }]),
  ];
  await app.session.call("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
  await waitFor(async () => (await editorText(app)) === before + text, 15000, `"${text}" in the editor`);
  await waitFor(() => unsaved(app), 15000, "the unsaved badge");
}

async function save(app) {
  const actions = [{ type: "keyDown", value: CONTROL }, { type: "keyDown", value: "s" }, { type: "keyUp", value: "s" }, { type: "keyUp", value: CONTROL }];
  await app.session.call("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
}

export default {
  name: "documents page on a remote repository",
  options: async ({ buildDir }) => {
    service = await RemoteDouble.start(buildDir, { replies: REPLIES });
    return {
      config: { mode: "online", remote: { base_url: service.url, project_id: PROJECT, token: "e2e-token", timeout_ms: 10000, verify_tls: true } },
    };
  },
  after: async () => service?.stop(),
  tests: [
    ["a save writes the remote note", async (app) => {
      await app.waitForShownWindow(1280, 800);
      await app.inWindow("main");
      await app.session.execute("location.hash = arguments[0]", `#/docs?${new URLSearchParams({ file: "notes/r.md", src: "remote" })}`);
      await waitFor(() => app.session.execute("return document.querySelector('[data-testid=doc-name]')?.textContent === 'r.md'"), 20000, "the remote note");
      await clickWhenEnabled(app, "[data-mode=source]");
      await waitFor(() => app.session.execute("return document.querySelector('.cm-content')?.textContent === '# Remote'"), 20000, "the note in the source editor");
      await typeAtEnd(app, "!");
      await save(app);
      await waitFor(async () => (await writes()).length === 1, 20000, "the PATCH of the note");
      assert.deepEqual(await writes(), [{ path: "notes/r.md", content: "# Remote\n!" }]);
      await waitFor(async () => !(await unsaved(app)), 15000, "the saved state");
    }],

    ["with the service stopped a save keeps the text as a draft and says so", async (app) => {
      assert.deepEqual(await service.stop(), { code: 0, signal: null });
      await typeAtEnd(app, "?");
      await save(app);
      await waitForText(app, DRAFT_NOTE);
      assert.equal(await unsaved(app), true);
    }],

    ["the draft syncs from the data settings once the service is back", async (app, { buildDir }) => {
      service = await RemoteDouble.start(buildDir, { replies: REPLIES, port: service.port });
      await click(app, "设置", { selector: "nav a" });
      await waitForText(app, "离线草稿");
      await waitFor(() => app.session.execute("return Boolean(document.querySelector('[data-draft-path=\"notes/r.md\"]'))"), 20000, "the draft in the list");
      await app.session.execute("document.querySelector('[data-draft-path=\"notes/r.md\"] [data-draft-action=sync]').click()");
      await waitFor(async () => (await writes()).length === 1, 20000, "the draft's PATCH");
      assert.deepEqual(await writes(), [{ path: "notes/r.md", content: "# Remote\n!?" }]);
      await waitForText(app, "没有离线草稿");
    }],
  ],
};
