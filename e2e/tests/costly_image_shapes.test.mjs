// Costly pictures in other clothes, in the real window: a 20000 x 20000 PNG written into a note as
// a data: address and as a mind map's topic picture, a GIF of 40 frames of 49 megapixels, SVGs the
// engine would take gigabytes for (nested uses in UTF-16 and behind a document type whose comment
// holds a quote, a long entity used many times, a foreignObject holding a data: picture, nested
// markers written in the note itself), and a PNG whose header another program flips between
// 100 x 100 and 20000 x 20000 while it is served. Each refused picture shows its alt text with the
// reason, the window keeps answering, and no page process passes 2.5 GiB. Pictures written as raw
// HTML with a relative address are drawn beside the same Markdown picture.
import assert from "node:assert/strict";
import { closeSync, mkdirSync, mkdtempSync, openSync, rmSync, writeFileSync, writeSync } from "node:fs";
import { join } from "node:path";
import { isDeepStrictEqual } from "node:util";
import { waitFor } from "../lib/app.mjs";
import { leaveFrame, waitForMap } from "../lib/mindmap.mjs";
import { clickWhenEnabled, saveScreenshot } from "../lib/page.mjs";
import { hugePng, nestedUseSvg, peakWebProcessBytes, shownImages, vaultConfig, pngHeaderChunk, SIDE } from "./costly_image_files.mjs";

const MAX_WEB_PROCESS_BYTES = 2.5 * 1024 ** 3;
const TOO_MANY_PIXELS = "图片未显示：像素过多";
const TOO_COMPLEX = "图片未显示：绘制过于复杂";

const utf16 = (text) => Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, "utf16le")]);

/** A GIF of `frames` frames of `width` x `height`, each frame one pixel's data. */
function animatedGif(width, height, frames) {
  const le = (value) => Buffer.from([value & 0xff, value >> 8]);
  const parts = [Buffer.from("GIF89a", "latin1"), le(width), le(height), Buffer.from([0x80, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff])];
  for (let frame = 0; frame < frames; frame += 1) {
    parts.push(Buffer.from([0x21, 0xf9, 0x04, 0, 10, 0, 0, 0]), Buffer.from([0x2c, 0, 0, 0, 0]), le(width), le(height), Buffer.from([0, 0x02, 0x02, 0x44, 0x01, 0]));
  }
  parts.push(Buffer.from(";", "latin1"));
  return Buffer.concat(parts);
}

function entitySvg() {
  return `<!DOCTYPE svg [<!ENTITY big "${"x".repeat(60000)}">]><svg xmlns="http://www.w3.org/2000/svg" width="100" height="20"><text y="10">${"&big;".repeat(25000)}</text></svg>`;
}

const foreignSvg = (hugeData) => `<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><foreignObject width="100" height="100">`
  + `<img xmlns="http://www.w3.org/1999/xhtml" src="${hugeData}"/></foreignObject></svg>`;

/** Markers whose shapes carry markers, four deep, on paths of 60 vertices, as a note writes it. */
function nestedMarkersSvg() {
  let path = "M0 0";
  for (let vertex = 1; vertex < 60; vertex += 1) path += ` L${vertex} ${vertex % 7}`;
  let svg = '<svg xmlns="http://www.w3.org/2000/svg" width="60" height="10"><title>markers</title><marker id="m0"><circle r="1"/></marker>';
  for (let level = 1; level <= 4; level += 1) svg += `<marker id="m${level}"><path d="${path}" marker-mid="url(#m${level - 1})"/></marker>`;
  return `${svg}<path d="${path}" marker-mid="url(#m4)"/></svg>`;
}

const OK_PNG_SIDE = 24;

const workspace = mkdtempSync("/tmp/brenlo-e2e-costly-shapes-");
const root = join(workspace, "vault");
mkdirSync(join(root, "img"), { recursive: true });
const shapesNote = join(root, "shapes.md");
const rawNote = join(root, "raw.md");
const mapFile = join(root, "picture.km");
const flipFile = join(root, "flip.png");

let hugeBytes = null;

// Rewrites the flip file's header in place, between its two sizes, until stopped.
function startFlipping() {
  const small = pngHeaderChunk(100, 100);
  const large = pngHeaderChunk(SIDE, SIDE);
  let flips = 0;
  let running = true;
  const flip = () => {
    if (!running) return;
    const fd = openSync(flipFile, "r+");
    writeSync(fd, flips % 2 === 0 ? small : large, 0, small.length, 8);
    closeSync(fd);
    flips += 1;
    setImmediate(flip);
  };
  flip();
  return () => {
    running = false;
    return flips;
  };
}

const peaks = [];

/** The window answers at once and no page process has passed the bound; the peak is kept for the report. */
async function expectAnsweringWithinMemory(app, what) {
  assert.equal(await app.session.execute("return document.body.getBoundingClientRect().width > 0 && 1 + 1"), 2, `${what}: the page answers`);
  const peak = peakWebProcessBytes(app);
  assert.ok(peak > 0, "no page process of the program was found");
  peaks.push(`${what}: ${(peak / 1024 ** 2).toFixed(0)} MiB`);
  console.log(`peak of the page processes after ${what}: ${(peak / 1024 ** 2).toFixed(0)} MiB`);
  assert.ok(peak < MAX_WEB_PROCESS_BYTES, `${what}: a page process reached ${(peak / 1024 ** 2).toFixed(0)} MiB`);
}

async function openNote(app, file, view) {
  await app.session.execute("location.hash = arguments[0]", `#/docs?${new URLSearchParams({ file, src: "local" })}`);
  const name = file.slice(root.length + 1);
  await waitFor(async () => (await app.session.execute("return document.querySelector('[data-testid=doc-name]')?.textContent ?? null")) === name,
    20000, name);
  await clickWhenEnabled(app, `[data-mode="${view}"]`);
  await waitFor(() => app.session.execute("return document.querySelector('[data-view]')?.dataset.view === arguments[0]", view), 20000, `the ${view} view`);
  await waitFor(() => app.session.execute("return document.querySelector('[data-testid=docs-loading]')?.hidden === true"), 20000, "the note loaded");
}

async function expectImages(app, surface, expected, what, ignored = []) {
  let last;
  const shown = async () => {
    const all = await shownImages(app, surface);
    return all && { drawn: all.drawn.filter((alt) => !ignored.includes(alt)), unavailable: all.unavailable.filter(([alt]) => !ignored.includes(alt)) };
  };
  await waitFor(async () => isDeepStrictEqual(last = await shown(), expected), 60000, what).catch(() => assert.deepEqual(last, expected, what));
}

const SHAPES_EXPECTED = {
  drawn: ["ok"],
  unavailable: [
    ["doctype", TOO_COMPLEX], ["entity", TOO_COMPLEX], ["foreign", TOO_COMPLEX], ["frames", TOO_MANY_PIXELS],
    ["huge data", TOO_MANY_PIXELS], ["markers", TOO_COMPLEX], ["utf16", TOO_COMPLEX],
  ].sort(),
};

export default {
  name: "costly image shapes",
  options: async () => {
    hugeBytes = await hugePng();
    const hugeData = `data:image/png;base64,${hugeBytes.toString("base64")}`;
    writeFileSync(flipFile, hugeBytes);
    writeFileSync(join(root, "frames.gif"), animatedGif(7000, 7000, 40));
    writeFileSync(join(root, "utf16.svg"), utf16(nestedUseSvg()));
    writeFileSync(join(root, "doctype.svg"), `<!DOCTYPE svg [ <!-- ' --> ]>${nestedUseSvg()}`);
    writeFileSync(join(root, "entity.svg"), entitySvg());
    writeFileSync(join(root, "foreign.svg"), foreignSvg(hugeData));
    writeFileSync(join(root, "ok.svg"), '<svg xmlns="http://www.w3.org/2000/svg" width="48" height="24"><rect width="48" height="24" fill="#16a34a"/></svg>');
    writeFileSync(join(root, "img", "x.svg"), `<svg xmlns="http://www.w3.org/2000/svg" width="${OK_PNG_SIDE}" height="${OK_PNG_SIDE}"><circle r="12" cx="12" cy="12" fill="#2563eb"/></svg>`);
    writeFileSync(shapesNote, [
      "# Costly shapes", "",
      `![huge data](${hugeData})`, "", "![frames](frames.gif)", "", "![utf16](utf16.svg)", "", "![doctype](doctype.svg)", "",
      "![entity](entity.svg)", "", "![foreign](foreign.svg)", "", nestedMarkersSvg(), "", "![ok](ok.svg)", "",
    ].join("\n"));
    writeFileSync(rawNote, [
      "# Raw pictures", "",
      "![markdown](img/x.svg)", "",
      '<img src="img/x.svg" alt="raw" width="40">', "",
      '<img src="./img/x.svg" alt="dotted" height="30">', "",
      '<p align="center">', '  <img src="img/x.svg" alt="centred" width="60">', "</p>", "",
    ].join("\n"));
    writeFileSync(mapFile, JSON.stringify({
      root: { data: { text: "大图", image: hugeData, imageSize: { width: 40, height: 40 } }, children: [] }, template: "default", theme: "fresh-blue", version: "1.4.43",
    }));
    return {
      config: vaultConfig(root),
    };
  },
  after: async () => {
    console.log(`peaks: ${peaks.join("; ")}`);
    rmSync(workspace, { recursive: true, force: true });
  },
  tests: [
    ["each costly shape shows its alt text with the reason, in the read and WYSIWYG views", async (app, { buildDir }) => {
      await app.waitForShownWindow(1280, 800);
      await app.inWindow("main");
      await openNote(app, shapesNote, "read");
      await expectImages(app, ".markdown-preview .markdown-body", SHAPES_EXPECTED, "the read view's pictures");
      await saveScreenshot(app, buildDir, "costly-shapes-read");
      await expectAnsweringWithinMemory(app, "the read view of every shape");
      await openNote(app, shapesNote, "wysiwyg");
      // The WYSIWYG view draws the note's Markdown pictures; the inline SVG stays its HTML source there.
      const wysiwyg = { ...SHAPES_EXPECTED, unavailable: SHAPES_EXPECTED.unavailable.filter(([alt]) => alt !== "markers") };
      await expectImages(app, ".wysiwyg-surface", wysiwyg, "the WYSIWYG view's pictures", ["markers"]);
      await saveScreenshot(app, buildDir, "costly-shapes-wysiwyg");
      await expectAnsweringWithinMemory(app, "the WYSIWYG view of every shape");
    }],

    ["a picture whose header flips while it is served takes no page past the bound", async (app, { buildDir }) => {
      await app.inWindow("main");
      writeFileSync(rawNote.replace("raw.md", "flip.md"), "# Flip\n\n![flip](flip.png)\n\n![ok](ok.svg)\n");
      const stop = startFlipping();
      try {
        for (let round = 0; round < 5; round += 1) {
          await openNote(app, join(root, "flip.md"), round % 2 === 0 ? "read" : "wysiwyg");
          const surface = round % 2 === 0 ? ".markdown-preview .markdown-body" : ".wysiwyg-surface";
          // The flipped picture is drawn small or refused, whichever header its one read found.
          await waitFor(async () => {
            const shown = await shownImages(app, surface);
            return shown !== null && shown.drawn.includes("ok") && (shown.drawn.includes("flip") || shown.unavailable.some(([alt]) => alt === "flip"));
          }, 60000, "the flipped picture settled");
          await expectAnsweringWithinMemory(app, `the flipped header, round ${round + 1}`);
        }
      } finally {
        assert.ok(stop() > 10, "the header was flipped while the note was shown");
      }
      await saveScreenshot(app, buildDir, "costly-shapes-flip");
    }],

    ["a mind map's data: topic picture is refused and the window answers", async (app, { buildDir }) => {
      await app.inWindow("main");
      await app.session.execute("location.hash = arguments[0]", `#/mindmap?${new URLSearchParams({ file: mapFile })}`);
      await waitForMap(app, ["大图"]);
      const picture = await app.session.execute(`
        const image = document.querySelector("image");
        const address = image && (image.getAttribute("href") || image.getAttributeNS("http://www.w3.org/1999/xlink", "href"));
        if (!address) return null;
        return fetch(address).then(async (reply) => [address.slice(0, 22), reply.status, await reply.text()]);`);
      assert.deepEqual(picture, ["/dataapi/inline-image/", 422, "too-many-pixels"]);
      await leaveFrame(app);
      // The page says which picture was refused, and why.
      await waitFor(async () => (await app.session.execute("return [...document.querySelectorAll('#brenlo-notices > div')].map((n) => n.textContent)"))
        .some((text) => text.includes(`主题图片 ${TOO_MANY_PIXELS}`)), 20000, "the notice of the refused picture");
      await saveScreenshot(app, buildDir, "costly-shapes-mindmap");
      await expectAnsweringWithinMemory(app, "the mind map's topic picture");
    }],

    ["raw HTML pictures with a relative address are drawn beside the same Markdown picture", async (app, { buildDir }) => {
      await app.inWindow("main");
      const expected = { drawn: ["centred", "dotted", "markdown", "raw"], unavailable: [] };
      await openNote(app, rawNote, "read");
      await expectImages(app, ".markdown-preview .markdown-body", expected, "the read view's raw pictures");
      // Their sizes are kept as written, the centring paragraph too.
      const sizes = await app.session.execute(`
        return [...document.querySelectorAll(".markdown-preview .markdown-body img")].map((image) =>
          [image.alt, image.width, image.getAttribute("height"), image.closest("p[align=center]") !== null]);`);
      assert.deepEqual(sizes.sort(), [["centred", 60, null, true], ["dotted", OK_PNG_SIDE, "30", false], ["markdown", OK_PNG_SIDE, null, false], ["raw", 40, null, false]]);
      await saveScreenshot(app, buildDir, "costly-shapes-raw-read");
      await openNote(app, rawNote, "wysiwyg");
      await expectImages(app, ".wysiwyg-surface", expected, "the WYSIWYG view's raw pictures");
      await saveScreenshot(app, buildDir, "costly-shapes-raw-wysiwyg");
    }],
  ],
};
