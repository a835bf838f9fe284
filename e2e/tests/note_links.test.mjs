// A note's images, its wiki links to notes in other folders and its backlinks, in the real window:
// images beside the note, in a sub-folder and at the vault's root are drawn in every view and in a
// viewer window (inline where they stand inside text), while an image outside the vault is never
// opened; wiki links open the note the link graph resolves them to, from the read view, the
// WYSIWYG editor and a viewer window; the properties panel lists a note's backlinks; a relative or
// wiki link to a heading of another note opens it with that heading at the top of the view.
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { isDeepStrictEqual } from "node:util";
import { waitFor } from "../lib/app.mjs";
import { watchFileOpens } from "../lib/file_opens.mjs";
import { click, clickWhenEnabled, saveScreenshot, waitForText } from "../lib/page.mjs";
import { decodePng } from "../lib/png.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const PNG = join(here, "..", "..", "ui", "public", "brenlob.png");
const SVG = `<svg xmlns="http://www.w3.org/2000/svg" width="48" height="24"><rect width="48" height="24" fill="#3b82f6"/></svg>`;

const workspace = mkdtempSync("/tmp/brenlo-e2e-note-links-");
const root = join(workspace, "vault");
const put = (relative, content) => {
  const path = join(root, relative);
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, content);
  return path;
};

const PLAN = `# Alpha plan

Text ![beside](b.png) inline.

![sub](img/d.png)

![root](/top.svg)

Escaping ![escape](../../../x.png) and ![link out](img/out.png) stay text.

[[people/Ann]] · [[Ann]] · [[beta/plan]] · [[Nobody]]
`;
const plan = put("projects/alpha/plan.md", PLAN);
copyFileSync(PNG, join(root, "projects/alpha/b.png"));
mkdirSync(join(root, "projects/alpha/img"));
copyFileSync(PNG, join(root, "projects/alpha/img/d.png"));
const topSvg = put("top.svg", SVG);
const ann = put("people/Ann.md", "# Ann\n\nAnn's page.\n");
put("projects/beta/plan.md", "# Beta plan\n\nThe other plan.\n");
put("links/one.md", "# One\n\nSee [[Ann]].\n");
put("links/unrelated.md", "# Unrelated\n");
// A note whose second heading lies far below the first screen, with more than a screen below it so
// that it can reach the top of the view, and a note linking to it by slug, by text and to no heading.
const filler = (what, count) => Array.from({ length: count }, (_, index) => `${what} paragraph ${index + 1}, long enough to take a line of its own.`).join("\n\n");
const target = put("other/Target.md", `# Target\n\n${filler("Opening", 40)}\n\n## First heading\n\n${filler("First", 40)}\n\n## Second heading\n\n${filler("Second", 60)}\n`);
const source = put("notes/Source.md", `# Source

[the part](../other/Target.md#second-heading) · [[Target#Second heading]] · [nowhere](../other/Target.md#no-such-heading)
`);

// Outside the vault: a file the escaping path names, and one a link inside the vault leads to.
const escaped = join(workspace, "x.png");
copyFileSync(PNG, escaped);
const outside = join(workspace, "outside", "secret.png");
mkdirSync(dirname(outside));
copyFileSync(PNG, outside);
symlinkSync(outside, join(root, "projects/alpha/img/out.png"));

const DRAWN = ["beside", "sub", "root"];
const UNDRAWN = ["escape", "link out"];
const docsRoute = (file) => `#/docs?${new URLSearchParams({ file, src: "local" })}`;
const openedNote = (app) => app.session.execute("return new URLSearchParams(location.hash.split('?')[1] || '').get('file')");

let opens;

/** What the images of the shown note look like under `surface`. */
const images = (app, surface) => app.session.execute(`
  const surface = document.querySelector(arguments[0]);
  if (!surface) return null;
  const drawn = {};
  for (const image of surface.querySelectorAll("img")) {
    if (image.complete && image.naturalWidth > 0) drawn[image.alt] = getComputedStyle(image).display;
  }
  const unavailable = [...surface.querySelectorAll(".image-unavailable")].map((span) => span.textContent);
  // The text around the inline image sits on one line with it.
  const paragraph = [...surface.querySelectorAll("p")].find((p) => p.textContent.includes("Text") && p.textContent.includes("inline."));
  let oneLine = null;
  if (paragraph) {
    const tops = [...paragraph.childNodes].filter((node) => node.nodeType === 3 && node.textContent.trim()).map((node) => {
      const range = document.createRange();
      range.selectNodeContents(node);
      return Math.round(range.getBoundingClientRect().top);
    });
    oneLine = tops.length === 2 && tops[0] === tops[1];
  }
  return { drawn, unavailable: unavailable.sort(), oneLine };`, surface);

const EXPECTED_IMAGES = { drawn: { beside: "inline", sub: "block", root: "block" }, unavailable: [...UNDRAWN].sort(), oneLine: true };
// The editor keeps every image in its text: none stands as a block.
const EXPECTED_EDITOR_IMAGES = { ...EXPECTED_IMAGES, drawn: { beside: "inline", sub: "inline", root: "inline" } };

async function expectImages(app, surface, expected, what) {
  let last;
  await waitFor(async () => isDeepStrictEqual(last = await images(app, surface), expected), 20000, what)
    .catch(() => assert.deepEqual(last, expected, what));
}

/** No image outside the vault was opened by anyone, and the page never asked for the escaping one. */
async function expectNothingOutsideRead(app) {
  assert.equal(opens.opened(escaped), 0, "the file the escaping path names was opened");
  assert.equal(opens.opened(outside), 0, "the file a link leads to was opened");
  const asked = await app.session.execute("return performance.getEntriesByType('resource').map((entry) => entry.name)");
  assert.deepEqual(asked.filter((name) => name.includes("x.png")), []);
}

async function openNote(app, path, view) {
  await app.session.execute("location.hash = arguments[0]", docsRoute(path));
  await waitFor(async () => (await app.session.execute("return document.querySelector('[data-testid=doc-name]')?.textContent ?? null")) === path.split("/").pop(),
    20000, `the note ${path}`);
  await clickWhenEnabled(app, `[data-mode="${view}"]`);
  await waitFor(() => app.session.execute("return document.querySelector('[data-view]')?.dataset.view === arguments[0]", view), 20000, `the ${view} view`);
}

// Found anew for the click: the editor redraws its marks, and an element it drew may be replaced.
async function clickInside(app, selector, what) {
  await waitFor(() => app.session.execute(`
    const element = document.querySelector(arguments[0]);
    element?.scrollIntoView({ block: "center" });
    return Boolean(element);`, selector), 20000, what);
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

// The heading and the paragraph below it as the view lays them out (in screenshot pixels), and
// whether any block in view is still a box standing for a block not drawn yet.
const headingAndBelow = (app, scroller) => app.session.execute(`
  const view = document.querySelector(arguments[0]);
  const shown = view.getBoundingClientRect();
  const heading = [...view.querySelectorAll("h2")].find((element) => element.textContent.trim() === "Second heading");
  const below = heading?.nextElementSibling;
  if (!below) return null;
  const inView = [...view.querySelectorAll(".far-block")].filter((box) => { const { top, bottom } = box.getBoundingClientRect(); return bottom > shown.top && top < shown.bottom; });
  const scale = devicePixelRatio;
  const rect = (element) => { const { left, top, width, height } = element.getBoundingClientRect(); return { x: left * scale, y: top * scale, width: width * scale, height: height * scale }; };
  return { boxesInView: inView.length, heading: rect(heading), below: rect(below), belowText: below.textContent };`, scroller);

// How many pixels of `rect` in `picture` are dark, as text is drawn on the light theme.
function darkPixels(picture, rect) {
  let dark = 0;
  for (let y = Math.max(0, Math.floor(rect.y)); y < Math.min(picture.height, rect.y + rect.height); y++) {
    for (let x = Math.max(0, Math.floor(rect.x)); x < Math.min(picture.width, rect.x + rect.width); x++) {
      const [r, g, b] = picture.rgba(x, y);
      if (r + g + b < 300) dark++;
    }
  }
  return dark;
}

// Waits until the heading at the top of the view and the paragraph below it are drawn: no box in
// view stands for a block, and the window shows text where both lie.
async function expectHeadingDrawn(app, scroller, what) {
  let last = null;
  await waitFor(async () => {
    const place = await headingAndBelow(app, scroller);
    if (place === null || place.boxesInView > 0) return (last = place), false;
    const picture = decodePng(Buffer.from(await app.session.screenshot(), "base64"));
    last = { ...place, dark: { heading: darkPixels(picture, place.heading), below: darkPixels(picture, place.below) } };
    return last.dark.heading > 50 && last.dark.below > 50;
  }, 20000, what).catch(() => assert.fail(`${what}: the view is not drawn: ${JSON.stringify(last)}`));
  assert.match(last.belowText, /^Second paragraph 1,/);
}

const SCROLLERS = { read: "[data-view=read] .markdown-preview", wysiwyg: "[data-view=wysiwyg]" };
const LINKS = {
  read: { relative: '.markdown-preview a[href="../other/Target.md#second-heading"]', wiki: '.markdown-preview a.wikilink[data-wikilink="Target#Second heading"]' },
  wysiwyg: { relative: '.wysiwyg-surface a[href="../other/Target.md#second-heading"]', wiki: '.wysiwyg-surface [data-wikilink="Target#Second heading"]' },
};

const notices = (app) => app.session.execute("return [...document.querySelectorAll('#brenlo-notices > div')].map((n) => n.textContent)");

export default {
  name: "note images and links",
  options: {
    config: {
      mode: "offline",
      offline: { root_path: root },
      repositories: [{ id: "vault", name: "vault", kind: "local", local: { root_path: root } }],
      active_repository_id: "vault",
    },
  },
  after: async () => {
    await opens?.stop();
    rmSync(workspace, { recursive: true, force: true });
  },
  tests: [
    ["images are drawn in the read, split and WYSIWYG views, and nothing outside the vault is read", async (app, { buildDir }) => {
      opens = await watchFileOpens([escaped, outside, topSvg]);
      await app.waitForShownWindow(1280, 800);
      await app.inWindow("main");
      await openNote(app, plan, "read");
      await expectImages(app, ".markdown-preview .markdown-body", EXPECTED_IMAGES, "the read view's images");
      await saveScreenshot(app, buildDir, "note-images-read");
      await clickWhenEnabled(app, '[data-mode="split"]');
      await expectImages(app, "[data-view=split] .markdown-preview .markdown-body", EXPECTED_IMAGES, "the split view's images");
      await clickWhenEnabled(app, '[data-mode="wysiwyg"]');
      await expectImages(app, ".wysiwyg-surface", EXPECTED_EDITOR_IMAGES, "the WYSIWYG editor's images");
      await saveScreenshot(app, buildDir, "note-images-wysiwyg");
      // The watcher sees the image route's reads: it saw the root's image read.
      assert.ok(opens.opened(topSvg) > 0, "the root's image was never read");
      await expectNothingOutsideRead(app);
    }],

    ["wiki links open the note the link graph resolves them to", async (app) => {
      const analysis = await app.invoke("analyze_vault_cached", { root });
      assert.equal(analysis.ok, true, analysis.error);
      const edges = analysis.value.graph.edges.filter((edge) => edge.source === "projects/alpha/plan.md" && edge.kind === "WIKI");
      const graph = Object.fromEntries(edges.map((edge) => [edge.target, edge.resolved]));
      assert.deepEqual(graph, {
        "people/Ann": "people/Ann.md", Ann: "people/Ann.md", "beta/plan": "projects/beta/plan.md", Nobody: null,
      });
      for (const [target, resolved] of Object.entries(graph)) {
        await openNote(app, plan, "read");
        await clickInside(app, `.markdown-preview a.wikilink[data-wikilink="${target}"]`, `the link to ${target}`);
        if (resolved) {
          await waitFor(async () => (await openedNote(app)) === join(root, resolved), 20000, `the note of ${target}`);
        } else {
          await waitFor(async () => (await notices(app)).includes(`链接指向的文档不存在：${join(root, "projects/alpha/Nobody.md")}`),
            20000, "the missing note's notice");
          assert.equal(await openedNote(app), plan);
        }
      }
    }],

    ["a wiki link opens from the WYSIWYG editor", async (app) => {
      await openNote(app, plan, "wysiwyg");
      await clickInside(app, '.wysiwyg-surface [data-wikilink="beta/plan"]', "the marked wiki link");
      await waitFor(async () => (await openedNote(app)) === join(root, "projects/beta/plan.md"), 20000, "the beta plan");
    }],

    ["the properties panel lists a note's two backlinks", async (app, { buildDir }) => {
      await openNote(app, ann, "read");
      await click(app, "属性", { selector: "[role=tab]" });
      const backlinks = () => app.session.execute(`
        const heading = document.querySelector("[data-testid=backlinks-heading]");
        return heading && { heading: heading.textContent, notes: [...document.querySelectorAll("[data-testid=backlinks] li")].map((li) => li.title) };`);
      const expected = { heading: "反向链接 (2)", notes: ["links/one.md", "projects/alpha/plan.md"] };
      let last;
      await waitFor(async () => isDeepStrictEqual(last = await backlinks(app), expected), 20000, "the backlinks")
        .catch(() => assert.deepEqual(last, expected));
      await saveScreenshot(app, buildDir, "note-backlinks");
      await openNote(app, join(root, "links/unrelated.md"), "read");
      await waitFor(async () => (await backlinks(app))?.heading === "反向链接 (0)", 20000, "no backlinks");
    }],

    ["a viewer window draws the note's images and follows its wiki links", async (app, { buildDir }) => {
      await app.inWindow("main");
      const label = "mdview-notelinks";
      const url = `/mdview.html?${new URLSearchParams({ path: plan, src: "local", repo: "vault" })}`;
      const created = await app.invoke("webview|create_webview_window", { label, url, title: "查看", width: 1100, height: 760, decorations: false });
      assert.deepEqual(created, { ok: true, value: null });
      await app.inWindow(label);
      await expectImages(app, ".markdown-preview .markdown-body", EXPECTED_IMAGES, "the viewer's images");
      await saveScreenshot(app, buildDir, "note-images-viewer");
      await expectNothingOutsideRead(app);
      await clickInside(app, '.markdown-preview a.wikilink[data-wikilink="Ann"]', "the link to Ann");
      await waitFor(() => app.session.execute("return document.querySelector('[data-testid=viewer-name]')?.textContent === 'Ann.md'"),
        20000, "Ann's page in the viewer");
      await waitForText(app, "Ann's page.");
    }],
    ["a relative and a wiki link open the note with the heading at the top, in the read and WYSIWYG views", async (app, { buildDir }) => {
      await app.inWindow("main");
      for (const view of ["read", "wysiwyg"]) {
        for (const kind of ["relative", "wiki"]) {
          await openNote(app, source, view);
          await clickInside(app, LINKS[view][kind], `the ${kind} link in the ${view} view`);
          await waitFor(async () => (await openedNote(app)) === target, 20000, "the target note");
          await expectHeadingAtTop(app, SCROLLERS[view], `the ${kind} link from the ${view} view`);
          await expectHeadingDrawn(app, SCROLLERS[view], `the ${kind} link from the ${view} view`);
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
