// The costly pictures the end-to-end tests show the program, and what its page processes hold.
import { readFileSync } from "node:fs";
import { createDeflate } from "node:zlib";

export const SIDE = 20000;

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

/** The IHDR chunk of a grey PNG of `width` x `height`, with its checksum. */
export function pngHeaderChunk(width, height) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;  // bit depth; colour type 0: grey
  return chunk("IHDR", header);
}

/** A real grey PNG of SIDE x SIDE black pixels: its rows deflate to a few hundred kilobytes. */
export async function hugePng() {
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
  return Buffer.concat([Buffer.from("\x89PNG\r\n\x1a\n", "latin1"), pngHeaderChunk(SIDE, SIDE), chunk("IDAT", Buffer.concat(parts)), chunk("IEND", Buffer.alloc(0))]);
}

/** Ten <use> elements at each of seven levels, each naming the level below. */
export function nestedUseSvg() {
  let svg = '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="100" height="100"><defs><rect id="l0" width="1" height="1"/>';
  for (let level = 1; level <= 7; level += 1) svg += `<g id="l${level}">${`<use xlink:href="#l${level - 1}"/>`.repeat(10)}</g>`;
  return `${svg}</defs><use xlink:href="#l7"/></svg>`;
}

/** The largest resident size any page process of the program has had so far (VmHWM). */
export function peakWebProcessBytes(app) {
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

/** The images drawn under `surface` (their alt texts), and the alt texts shown with their reasons. */
export const shownImages = (app, surface) => app.session.execute(`
  const surface = document.querySelector(arguments[0]);
  if (!surface) return null;
  const drawn = [...surface.querySelectorAll("img")].filter((image) => image.complete && image.naturalWidth > 0).map((image) => image.alt);
  const unavailable = [...surface.querySelectorAll(".image-unavailable")].map((span) =>
    [span.firstChild?.textContent ?? "", span.querySelector(".image-refusal")?.textContent ?? null]);
  return { drawn: drawn.sort(), unavailable: unavailable.sort() };`, surface);

/** The program's configuration with the local vault at `root` as its one, active repository. */
export const vaultConfig = (root) => ({
  mode: "offline",
  offline: { root_path: root },
  repositories: [{ id: "vault", name: "vault", kind: "local", local: { root_path: root } }],
  active_repository_id: "vault",
});
