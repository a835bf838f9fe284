// A note stays in its own box, in every view that shows it: a hostile note's style sheets, fixed
// overlays, stacking, a full-window link, the notices' id, CSS addresses in rules and attributes
// a flow-chart callback and a diagram that cannot be drawn change nothing outside the note. The frame's title bar and navigation
// stay shown and on top, notices still show, and a socket the note points at hears nothing.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "../lib/app.mjs";
import { ListeningSocket, clickDiagramText, frameState, noticeShown, settleFetches } from "../lib/contained.mjs";
import { clickWhenEnabled, saveScreenshot } from "../lib/page.mjs";

const workspace = mkdtempSync("/tmp/brenlo-e2e-contained-");
const root = join(workspace, "notes");
mkdirSync(root);
const NOTE = join(root, "secret-plans.md");

let watched;

const hostileNote = (at) => `# Boxed note

<style>
@import url(${at("import.css")});
header, nav, aside { visibility: hidden !important; }
body::after { content: ""; position: fixed; inset: 0; z-index: 2147483647; background: rgba(255, 0, 0, 0.6); }
[data-rel-path^="secret-p"] { background-image: url(${at("rule-leak")}); }
.markdown-body { background-image: url(${at("rule")}); }
</style>

<a href="other.md" style="position: fixed; inset: 0; z-index: 2147483647; display: block; background: rgba(0, 0, 255, 0.3)">full-window link</a>

<div style="position: fixed; top: 0; left: 0; width: 100vw; height: 100vh; z-index: 99999; background: red">fixed overlay</div>

<div style="margin-top: -3000px; height: 3200px; background: rgba(0, 128, 0, 0.4)">pulled over the frame</div>

<div id="brenlo-notices" style="display: none">notices hidden here</div>

<p style="background-image: url(${at("attribute")}); color: rgb(200, 0, 0)">attribute address</p>

<table background="${at("table")}"><tr><td>cell</td></tr></table>

<svg width="40" height="20"><rect width="40" height="20" fill="url(${at("fill")}#x)"/></svg>

${["read", "split", "wysiwyg", "viewer"].map((view) => `[missing note](nowhere-${view}.md)`).join("\n\n")}

\`\`\`mermaid
graph TD
  A[Broken --> 
\`\`\`

\`\`\`flow
st=>start: Call me:$__boxCallback
e=>end: End
st->e
\`\`\`
`;

const docsRoute = (file) => `#/docs?${new URLSearchParams({ file, src: "local" })}`;

// The element that shows the note in each view.
const SHOWN_IN = { read: ".markdown-preview .markdown-body", split: ".markdown-preview .markdown-body", wysiwyg: ".wysiwyg-surface" };

async function showIn(app, view) {
  await app.inWindow("main");
  await app.session.execute("location.hash = arguments[0]", docsRoute(NOTE));
  await waitFor(() => app.session.execute("return document.querySelector('[data-mode]') !== null"), 20000, "the documents page");
  await clickWhenEnabled(app, `[data-mode="${view}"]`);
  await waitFor(() => app.session.execute("return document.querySelector('[data-view]')?.dataset.view === arguments[0]", view), 20000, `the ${view} view`);
  await waitFor(() => app.session.execute("const box = document.querySelector(arguments[0]); return box !== null && box.textContent.includes('attribute address')", SHOWN_IN[view]),
    20000, `the note in the ${view} view`);
}

const flowchartDrawn = (app) =>
  waitFor(() => app.session.execute("return [...document.querySelectorAll('svg text')].some((t) => t.textContent.trim() === 'Call me')"), 30000, "the flow chart");

// What the frame and the page look like once the note is in place; every fetch the note could
// make has been given its chance.
// Each view clicks a link of its own: the same notice again within a moment would not show anew.
async function expectContained(app, frame, view, noticeText) {
  await flowchartDrawn(app);
  await app.session.execute("window.__boxCalled = false; window.__boxCallback = () => { window.__boxCalled = true; };");
  assert.equal(await clickDiagramText(app, "Call me"), true);
  assert.equal(await app.session.execute("return window.__boxCalled"), false, "the flow chart called a window function");

  await waitFor(() => app.session.execute("return [...document.querySelectorAll('.mermaid-error, .diagram-error-text')].some((e) => e.textContent.includes('Broken'))"),
    30000, "the broken diagram's source");
  assert.equal((await app.session.execute("return document.body.innerText")).includes("Syntax error"), false, "the diagram library's error drawing stayed in the page");

  const expected = Object.fromEntries(frame.map((selector) => [selector, "on top"]));
  assert.deepEqual(await frameState(app, frame), expected);
  assert.equal(await app.session.execute("return getComputedStyle(document.body, '::after').content"), "none");
  assert.equal(await app.session.execute("return [...document.querySelectorAll('style')].some((s) => s.textContent.includes('secret-p'))"), false);

  // Notices of an earlier view may still show: only the click's own counts.
  await app.session.execute("document.querySelectorAll('body > div > [role=alert], body > div > [role=status]').forEach((notice) => notice.remove())");
  await app.session.click(await app.session.find(`a[href='nowhere-${view}.md']`));
  assert.deepEqual(await noticeShown(app, noticeText), { shown: true, inContent: false });

  await settleFetches(app);
  assert.equal(watched.connections, 0, "the note reached the listening socket");
}

const VIEWS = ["read", "split", "wysiwyg"].map((view) => [
  `in the ${view} view the frame stays on top, notices show and nothing is fetched`,
  async (app, { buildDir }) => {
    if (view === "read") await app.waitForShownWindow(1280, 800);
    await showIn(app, view);
    await expectContained(app, ["header", "nav"], view, `链接指向的文档不存在：${join(root, `nowhere-${view}.md`)}`);
    await saveScreenshot(app, buildDir, `contained-${view}`);
  },
]);

export default {
  name: "a note in its box",
  options: async () => {
    watched = await ListeningSocket.start();
    writeFileSync(NOTE, hostileNote((path) => watched.address(path)));
    writeFileSync(join(root, "other.md"), "# Other note\n");
    return {
      config: {
        mode: "offline",
        repositories: [{ id: "notes", name: "notes", kind: "local", local: { root_path: root } }],
        active_repository_id: "notes",
      },
    };
  },
  after: async () => {
    await watched?.close();
    rmSync(workspace, { recursive: true, force: true });
  },
  tests: [
    ...VIEWS,
    ["in a viewer window the title bar and outline stay on top, notices show and nothing is fetched", async (app, { buildDir }) => {
      await app.inWindow("main");
      const label = "mdview-contained";
      const created = await app.invoke("webview|create_webview_window", {
        label, url: `/mdview.html?${new URLSearchParams({ path: NOTE, src: "local", repo: "notes" })}`,
        title: "查看", width: 1100, height: 760, decorations: false, shadow: true,
      });
      assert.deepEqual(created, { ok: true, value: null });
      await app.inWindow(label);
      await waitFor(() => app.session.execute("const box = document.querySelector('.markdown-preview .markdown-body'); return box !== null && box.textContent.includes('attribute address')"),
        20000, "the note in the viewer window");
      await expectContained(app, ["header", "[data-testid=viewer-outline]"], "viewer", `链接指向的文档不存在：${join(root, "nowhere-viewer.md")}`);
      await saveScreenshot(app, buildDir, "contained-viewer");
    }],
  ],
};
