// Images that would take the machine, in the real window: a PNG of a few hundred kilobytes whose
// header says 20000 x 20000 pixels and an SVG whose nested <use> elements would draw ten million
// rectangles are never handed to the engine. The read view, the WYSIWYG editor and a viewer window
// show their alt texts with the reason, an ordinary image beside them is drawn, the window keeps
// answering, and no page process of the program ever holds more than 1.5 GB.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { isDeepStrictEqual } from "node:util";
import { createDeflate } from "node:zlib";
import { waitFor } from "../lib/app.mjs";
import { clickWhenEnabled, saveScreenshot } from "../lib/page.mjs";

const SIDE = 20000;
const MAX_WEB_PROCESS_BYTES = 1.5 * 1024 ** 3;

function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let bit = 0; bit < 8; bit += 1) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "latin1");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

/** A real grey PNG of SIDE x SIDE black pixels: its rows deflate to a few hundred kilobytes. */
async function hugePng() {
  const deflate = createDeflate({ level: 9 });
  const parts = [];
  deflate.on("data", (part) => parts.push(part));
  const done = new Promise((resolve) => deflate.on("end", resolve));
  const row = Buffer.alloc(SIDE + 1);
  for (let y = 0; y < SIDE; y += 1) {
    if (!deflate.write(row)) await new Promise((resolve) => deflate.once("drain", resolve));
  }
  deflate.end();
  await done;
  const header = Buffer.alloc(13);
  header.writeUInt32BE(SIDE, 0);
  header.writeUInt32BE(SIDE, 4);
  header[8] = 8;  // bit depth; colour type 0: grey
  return Buffer.concat([Buffer.from("\x89PNG\r\n\x1a\n", "latin1"), chunk("IHDR", header), chunk("IDAT", Buffer.concat(parts)), chunk("IEND", Buffer.alloc(0))]);
}

/** Ten <use> elements at each of seven levels, each naming the level below. */
function nestedUseSvg() {
  let svg = '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="100" height="100"><defs><rect id="l0" width="1" height="1"/>';
  for (let level = 1; level <= 7; level += 1) svg += `<g id="l${level}">${`<use xlink:href="#l${level - 1}"/>`.repeat(10)}</g>`;
  return `${svg}</defs><use xlink:href="#l7"/></svg>`;
}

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

/** The images drawn under `surface` and the alt texts shown with their reasons. */
const images = (app, surface) => app.session.execute(`
  const surface = document.querySelector(arguments[0]);
  if (!surface) return null;
  const drawn = [...surface.querySelectorAll("img")].filter((image) => image.complete && image.naturalWidth > 0).map((image) => image.alt);
  const unavailable = [...surface.querySelectorAll(".image-unavailable")].map((span) =>
    [span.firstChild?.textContent ?? "", span.querySelector(".image-refusal")?.textContent ?? null]);
  return { drawn: drawn.sort(), unavailable: unavailable.sort() };`, surface);

/** The largest resident size any page process of the program has had so far (VmHWM). */
function peakWebProcessBytes(app) {
  const peaks = app.webProcessPids().map((pid) => {
    try {
      const line = readFileSync(`/proc/${pid}/status`, "utf8").split("\n").find((entry) => entry.startsWith("VmHWM:"));
      return Number(line.split(/\s+/)[1]) * 1024;
    } catch {
      return 0;  // the process has just ended
    }
  });
  return Math.max(0, ...peaks);
}

/** The images of `surface` come to what is expected, the window answering all along. */
async function expectShownWithReasons(app, surface, what) {
  let last;
  await waitFor(async () => isDeepStrictEqual(last = await images(app, surface), EXPECTED), 30000, what)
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
      config: {
        mode: "offline",
        offline: { root_path: root },
        repositories: [{ id: "vault", name: "vault", kind: "local", local: { root_path: root } }],
        active_repository_id: "vault",
      },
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
