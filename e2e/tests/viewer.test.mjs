// Markdown viewer windows in the real program: the viewer page reads and renders the note named by
// its address, with outline and properties; it works under the viewer's permissions only; a
// viewer without a path says so; switching the repository closes every viewer window.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { isDeepStrictEqual } from "node:util";
import { waitFor } from "../lib/app.mjs";
import { click, saveScreenshot, waitForText } from "../lib/page.mjs";

const workspace = mkdtempSync("/tmp/brenlo-e2e-viewer-");
const first = join(workspace, "first");
const second = join(workspace, "second");
for (const root of [first, second]) mkdirSync(root);
const NOTE = join(first, "Viewed.md");
writeFileSync(NOTE, "---\ntitle: 查看测试\ntags: [a, b]\n---\n# Heading One\n\nBody of the viewed note.\n\n## Heading Two\n");

// What the main window's openViewerWindow sends for a note of repository "first".
const LABEL = "mdview-viewer1";
const viewerUrl = (query) => `/mdview.html?${new URLSearchParams(query)}`;

async function openViewer(app, label, query) {
  await app.inWindow("main");
  const created = await app.invoke("webview|create_webview_window", {
    label, url: viewerUrl(query), title: "查看", width: 1100, height: 760, decorations: false, shadow: true,
  });
  assert.deepEqual(created, { ok: true, value: null });
  await app.inWindow(label);
}

async function labels(app) {
  await app.inWindow("main");
  return (await app.invoke("window|get_all_windows")).value.sort();
}

const viewerName = (app) => app.session.execute("return document.querySelector('[data-testid=viewer-name]')?.textContent ?? null");

export default {
  name: "viewer windows",
  options: {
    config: {
      mode: "offline",
      repositories: [
        { id: "first", name: "first", kind: "local", local: { root_path: first } },
        { id: "second", name: "second", kind: "local", local: { root_path: second } },
      ],
      active_repository_id: "first",
    },
  },
  after: () => rmSync(workspace, { recursive: true, force: true }),
  tests: [
    ["the viewer page renders the note with its outline and properties", async (app, { buildDir }) => {
      await app.waitForShownWindow(1280, 800);
      await app.waitForSplashClosed();
      await openViewer(app, LABEL, { path: NOTE, src: "local", repo: "first" });
      await waitFor(async () => (await viewerName(app)) === "Viewed.md", 20000, "the viewed note");
      await waitForText(app, "Body of the viewed note.");
      const outline = () => app.session.execute(
        "return [...document.querySelectorAll('[data-testid=viewer-outline] button')].map((b) => [b.textContent, b.style.paddingLeft])");
      const expected = [["Heading One", "12px"], ["Heading Two", "26px"]];
      let shown;
      await waitFor(async () => isDeepStrictEqual(shown = await outline(), expected), 15000, "the outline")
        .catch(() => assert.deepEqual(shown, expected));
      const properties = await app.session.execute("return document.querySelector('[data-testid=viewer-properties]').innerText");
      assert.match(properties, /title\s+查看测试/);
      assert.match(properties, /tags\s+a, b/);
      assert.equal(await app.session.execute("return document.title"), "Markdown 查看");
      await saveScreenshot(app, buildDir, "viewer-window");
    }],

    ["the viewer may use its title bar but not the main window's commands", async (app) => {
      await app.inWindow(LABEL);
      assert.deepEqual(await app.invoke("webview|create_webview_window", { label: "mdview-more", url: "/mdview.html" }),
        { ok: false, error: `Command webview|create_webview_window is not allowed in window "${LABEL}"` });
      assert.equal((await app.invoke("window|set_focus", { label: "main" })).ok, false);
      assert.equal((await app.invoke("window|destroy", { label: "main" })).ok, false);
      assert.deepEqual(await app.invoke("window|is_maximized"), { ok: true, value: false });
      assert.deepEqual(await labels(app), ["main", LABEL]);
    }],

    ["a viewer without a path says so and keeps its buttons disabled", async (app) => {
      await openViewer(app, "mdview-nopath", { src: "local" });
      await waitForText(app, "缺少文档路径参数（path）");
      assert.equal(await viewerName(app), "打开失败");
      const disabled = await app.session.execute("return [...document.querySelectorAll('[data-testid=viewer-header] button')].map((b) => b.disabled)");
      assert.deepEqual(disabled, [true, true]);
    }],

    ["switching the repository closes every viewer window", async (app) => {
      assert.deepEqual(await labels(app), ["main", "mdview-nopath", LABEL]);
      await app.inWindow("main");
      await click(app, "仓库：first", { selector: "button" });
      await click(app, "second", { selector: "[role=menu] button" });
      await waitFor(async () => (await labels(app)).join() === "main", 20000, "the viewer windows to close");
    }],
  ],
};
