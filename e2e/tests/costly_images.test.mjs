// Images that would take the machine, in the real window: a PNG of a few hundred kilobytes whose
// header says 20000 x 20000 pixels and an SVG whose nested <use> elements would draw ten million
// rectangles are never handed to the engine. The read view, the WYSIWYG editor and a viewer window
// show their alt texts with the reason, an ordinary image beside them is drawn, the window keeps
// answering, and no page process of the program ever holds more than 1.5 GB.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { isDeepStrictEqual } from "node:util";
import { waitFor } from "../lib/app.mjs";
import { clickWhenEnabled, saveScreenshot } from "../lib/page.mjs";
import { hugePng, nestedUseSvg, peakWebProcessBytes, shownImages, vaultConfig } from "./costly_image_files.mjs";

const MAX_WEB_PROCESS_BYTES = 1.5 * 1024 ** 3;

const OK_SVG = '<svg xmlns="http://www.w3.org/2000/svg" width="48" height="24"><rect width="48" height="24" fill="#16a34a"/></svg>';

const workspace = mkdtempSync("/tmp/brenlo-e2e-costly-images-");
const root = join(workspace, "vault");
mkdirSync(root);
const note = join(root, "costly.md");
writeFileSync(note, "# Costly images\n\n![huge](huge.png)\n\n![bomb](bomb.svg)\n\n![ok](ok.svg)\n");
writeFileSync(join(root, "bomb.svg"), nestedUseSvg());
writeFileSync(join(root, "ok.svg"), OK_SVG);

const EXPECTED = {
  drawn: ["ok"],
  unavailable: [["bomb", "图片未显示：绘制过于复杂"], ["huge", "图片未显示：像素过多"]],
};

/** The images of `surface` come to what is expected, the window answering all along. */
async function expectShownWithReasons(app, surface, what) {
  let last;
  await waitFor(async () => isDeepStrictEqual(last = await shownImages(app, surface), EXPECTED), 30000, what)
    .catch(() => assert.deepEqual(last, EXPECTED, what));
  // The page still runs its scripts and lays out at once: nothing it was given keeps it busy.
  assert.equal(await app.session.execute("return document.body.getBoundingClientRect().width > 0 && 1 + 1"), 2);
  const peak = peakWebProcessBytes(app);
  assert.ok(peak > 0, "no page process of the program was found");
  assert.ok(peak < MAX_WEB_PROCESS_BYTES, `a page process reached ${(peak / 1024 ** 2).toFixed(0)} MiB`);
}

async function openNote(app, view) {
  await app.session.execute("location.hash = arguments[0]", `#/docs?${new URLSearchParams({ file: note, src: "local" })}`);
  await waitFor(async () => (await app.session.execute("return document.querySelector('[data-testid=doc-name]')?.textContent ?? null")) === "costly.md",
    20000, "the note");
  await clickWhenEnabled(app, `[data-mode="${view}"]`);
  await waitFor(() => app.session.execute("return document.querySelector('[data-view]')?.dataset.view === arguments[0]", view), 20000, `the ${view} view`);
  await waitFor(() => app.session.execute("return document.querySelector('[data-testid=docs-loading]')?.hidden === true"), 20000, "the note loaded");
}

export default {
  name: "costly images",
  options: async () => {
    writeFileSync(join(root, "huge.png"), await hugePng());
    return {
      config: vaultConfig(root),
    };
  },
  after: async () => rmSync(workspace, { recursive: true, force: true }),
  tests: [
    ["the read view and the WYSIWYG editor show the alt texts with the reason", async (app, { buildDir }) => {
      await app.waitForShownWindow(1280, 800);
      await app.inWindow("main");
      await openNote(app, "read");
      await expectShownWithReasons(app, ".markdown-preview .markdown-body", "the read view's images");
      await saveScreenshot(app, buildDir, "costly-images-read");
      await openNote(app, "wysiwyg");
      await expectShownWithReasons(app, ".wysiwyg-surface", "the WYSIWYG editor's images");
      await saveScreenshot(app, buildDir, "costly-images-wysiwyg");
    }],

    ["a viewer window shows them so too", async (app, { buildDir }) => {
      const label = "mdview-costly";
      const url = `/mdview.html?${new URLSearchParams({ path: note, src: "local", repo: "vault" })}`;
      const created = await app.invoke("webview|create_webview_window", { label, url, title: "查看", width: 1100, height: 760, decorations: false });
      assert.deepEqual(created, { ok: true, value: null });
      await app.inWindow(label);
      await expectShownWithReasons(app, ".markdown-preview .markdown-body", "the viewer's images");
      await saveScreenshot(app, buildDir, "costly-images-viewer");
    }],
  ],
};
