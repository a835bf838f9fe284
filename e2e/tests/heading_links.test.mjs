// Links to a heading of another note, in the real window: a relative link with the heading's slug
// and a wiki link with the heading's text open the note with that heading at the top of the view,
// from the read view, the WYSIWYG editor and a viewer window; a fragment no heading answers opens
// the note at its top.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { waitFor } from "../lib/app.mjs";
import { clickWhenEnabled, saveScreenshot, waitForText } from "../lib/page.mjs";

const workspace = mkdtempSync("/tmp/brenlo-e2e-heading-links-");
const root = join(workspace, "vault");
const put = (relative, content) => {
  const path = join(root, relative);
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, content);
  return path;
};

const filler = (what, count) => Array.from({ length: count }, (_, index) => `${what} paragraph ${index + 1}, long enough to take a line of its own.`).join("\n\n");
// The heading asked for lies far below the first screen, with more than a screen below it, so that
// it can reach the top of the view.
const target = put("other/Target.md", `# Target

${filler("Opening", 40)}

## First heading

${filler("First", 40)}

## Second heading

${filler("Second", 60)}
`);
const source = put("notes/Source.md", `# Source

[the part](../other/Target.md#second-heading) · [[Target#Second heading]] · [nowhere](../other/Target.md#no-such-heading)
`);

const docsRoute = (file) => `#/docs?${new URLSearchParams({ file, src: "local" })}`;
const openedNote = (app) => app.session.execute("return new URLSearchParams(location.hash.split('?')[1] || '').get('file')");

async function openNote(app, path, view) {
  await app.session.execute("location.hash = arguments[0]", docsRoute(path));
  await waitFor(async () => (await app.session.execute("return document.querySelector('[data-testid=doc-name]')?.textContent ?? null")) === path.split("/").pop(),
    20000, `the note ${path}`);
  await clickWhenEnabled(app, `[data-mode="${view}"]`);
  await waitFor(() => app.session.execute("return document.querySelector('[data-view]')?.dataset.view === arguments[0]", view), 20000, `the ${view} view`);
}

async function clickInside(app, selector, what) {
  await waitFor(() => app.session.execute("return Boolean(document.querySelector(arguments[0]))", selector), 20000, what);
  await app.session.click(await app.session.find(selector));
}

// Where the heading with `text` stands under the top of its scrolling view (in pixels), and how far
// the view is scrolled; null while the view or the heading is not there.
const headingPlace = (app, scroller, text) => app.session.execute(`
  const view = document.querySelector(arguments[0]);
  const heading = view && [...view.querySelectorAll("h1, h2")].find((element) => element.textContent.trim() === arguments[1]);
  if (!heading) return null;
  return { below: Math.round(heading.getBoundingClientRect().top - view.getBoundingClientRect().top), scrolled: Math.round(view.scrollTop) };`,
scroller, text);

// Waits until the heading stands at the top of the view (a smooth scroll ends there).
async function expectHeadingAtTop(app, scroller, what) {
  let last = null;
  await waitFor(async () => {
    last = await headingPlace(app, scroller, "Second heading");
    return last !== null && last.scrolled > 0 && Math.abs(last.below) <= 32;
  }, 20000, what).catch(() => assert.fail(`${what}: the heading stands at ${JSON.stringify(last)}`));
}

const SCROLLERS = { read: "[data-view=read] .markdown-preview", wysiwyg: "[data-view=wysiwyg]" };
const LINKS = {
  read: { relative: '.markdown-preview a[href="../other/Target.md#second-heading"]', wiki: '.markdown-preview a.wikilink[data-wikilink="Target#Second heading"]' },
  wysiwyg: { relative: '.wysiwyg-surface a[href="../other/Target.md#second-heading"]', wiki: '.wysiwyg-surface [data-wikilink="Target#Second heading"]' },
};

export default {
  name: "links to headings",
  options: {
    config: {
      mode: "offline",
      offline: { root_path: root },
      repositories: [{ id: "vault", name: "vault", kind: "local", local: { root_path: root } }],
      active_repository_id: "vault",
    },
  },
  after: async () => rmSync(workspace, { recursive: true, force: true }),
  tests: [
    ["a relative and a wiki link open the note with the heading at the top, in the read and WYSIWYG views", async (app, { buildDir }) => {
      await app.waitForShownWindow(1280, 800);
      await app.inWindow("main");
      for (const view of ["read", "wysiwyg"]) {
        for (const kind of ["relative", "wiki"]) {
          await openNote(app, source, view);
          await clickInside(app, LINKS[view][kind], `the ${kind} link in the ${view} view`);
          await waitFor(async () => (await openedNote(app)) === target, 20000, "the target note");
          await expectHeadingAtTop(app, SCROLLERS[view], `the ${kind} link from the ${view} view`);
          if (kind === "wiki") await saveScreenshot(app, buildDir, `heading-link-${view}`);
        }
      }
    }],

    ["a fragment no heading answers opens the note at its top", async (app) => {
      await openNote(app, source, "read");
      await clickInside(app, '.markdown-preview a[href="../other/Target.md#no-such-heading"]', "the link to no heading");
      await waitFor(async () => (await openedNote(app)) === target, 20000, "the target note");
      const place = await waitFor(() => headingPlace(app, SCROLLERS.read, "Target"), 20000, "the note's title");
      assert.deepEqual(place.scrolled, 0);
    }],

    ["a viewer window opens a linked note at its heading", async (app, { buildDir }) => {
      const label = "mdview-headinglinks";
      const url = `/mdview.html?${new URLSearchParams({ path: source, src: "local", repo: "vault" })}`;
      const created = await app.invoke("webview|create_webview_window", { label, url, title: "查看", width: 1100, height: 760, decorations: false });
      assert.deepEqual(created, { ok: true, value: null });
      await app.inWindow(label);
      await clickInside(app, '.markdown-preview a.wikilink[data-wikilink="Target#Second heading"]', "the wiki link in the viewer");
      await waitFor(() => app.session.execute("return document.querySelector('[data-testid=viewer-name]')?.textContent === 'Target.md'"),
        20000, "the target note in the viewer");
      await waitForText(app, "Second paragraph 1,");
      await expectHeadingAtTop(app, ".markdown-preview", "the wiki link in the viewer");
      await saveScreenshot(app, buildDir, "heading-link-viewer");
    }],
  ],
};
