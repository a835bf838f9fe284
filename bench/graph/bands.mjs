#!/usr/bin/env node
// The link workers' drawing alone, in node: the time one worker takes to draw its band of the
// picture of the graph page's bench vault (5,000 notes, 5,020 nodes, 25,000 links, the page's
// default look), at the first positions and after some ticks of the layout, which gathers the
// graph towards the view.
//
//   node bench/graph/bands.mjs [bands] [width] [height]
//
// The view is width × height device pixels (by default 1216 × 744, the page's canvas in the
// window the other bench opens) around the graph's centre at zoom 1, cut into `bands` bands (by
// default 4). Each band is drawn 12 times and the least CPU time is kept: on a shared machine the
// wall clock also counts the time other processes hold the core. The sources are bundled from
// ui/src with the front end's esbuild, so the figures are those of the working tree.
import { build } from "../../ui/node_modules/esbuild/lib/main.js";
import { fileURLToPath } from "node:url";
import { dirname, join } from "node:path";

const here = dirname(fileURLToPath(import.meta.url));
const graph = join(here, "../../ui/src/pages/graph");
const [bandCount = 4, width = 1216, height = 744] = process.argv.slice(2).map(Number);
const TICKS = [0, 20, 60, 150];
const REPEATS = 12;

const entry = `
import { LinkRaster } from "./linkRaster";
import { bandsOf, groupLinks, nodePaintOf, paintGraph, pictureSize } from "./linkPainter";
import { LayoutSimulation } from "./layoutSimulation";
import { computeDegrees, initialLayout } from "./graphData";
import { graphPalette, linkColor, nodeColor } from "./graphPalette";
import { defaultGraphOptions } from "./graphOptions";
import { nodeRadius } from "./forces";
export { LinkRaster, bandsOf, groupLinks, nodePaintOf, paintGraph, pictureSize, LayoutSimulation, computeDegrees, initialLayout, graphPalette, linkColor, nodeColor, defaultGraphOptions, nodeRadius };`;
const bundled = await build({ stdin: { contents: entry, resolveDir: graph, loader: "ts" }, bundle: true, platform: "node", format: "esm", write: false, logLevel: "warning" });
const lib = await import(`data:text/javascript;base64,${Buffer.from(bundled.outputFiles[0].text).toString("base64")}`);

// The bench vault's graph: note i links to four notes drawn by the same generator, and to its tag.
const NOTES = 5000;
let seed = 20260101;
const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
const data = { nodes: [], links: [] };
for (let note = 0; note < NOTES; note++) data.nodes.push({ id: `n${note}`, label: `n${note}`, kind: "note", degree: 0, orphan: false });
for (let tag = 0; tag < 20; tag++) data.nodes.push({ id: `#t${tag}`, label: `#t${tag}`, kind: "tag", degree: 0, orphan: false });
for (let note = 0; note < NOTES; note++) {
  for (let link = 0; link < 4; link++) data.links.push({ source: `n${note}`, target: `n${Math.floor(random() * NOTES)}`, kind: "wiki", weight: 1 });
}
for (let note = 0; note < NOTES; note++) data.links.push({ source: `n${note}`, target: `#t${note % 20}`, kind: "tag", weight: 0.6 });
lib.computeDegrees(data);
lib.initialLayout(data);

const indexOf = new Map(data.nodes.map((node, index) => [node.id, index]));
const ends = Uint32Array.from(data.links.flatMap((link) => [indexOf.get(link.source), indexOf.get(link.target)]));
const palette = lib.graphPalette("light");
const options = lib.defaultGraphOptions();
function indexed(items, colorOf) {
  const colors = [];
  const indices = Uint8Array.from(items, (item) => {
    const color = colorOf(item);
    const at = colors.indexOf(color);
    return at >= 0 ? at : colors.push(color) - 1;
  });
  return { colors, colorOf: indices };
}
const groups = lib.groupLinks({ ...indexed(data.links, (link) => lib.linkColor(palette, link.kind)), widths: Float32Array.from(data.links, (link) => link.weight) });
const { nodeSizeBase, nodeSizeScale } = options.appearance;
const nodes = lib.nodePaintOf({
  ...indexed(data.nodes, (node) => lib.nodeColor(palette, node.kind)),
  radii: Float32Array.from(data.nodes, (node) => lib.nodeRadius(node.degree, nodeSizeBase, nodeSizeScale)),
});
const simulation = new lib.LayoutSimulation({
  positions: Float64Array.from(data.nodes.flatMap((node) => [node.x, node.y])),
  layoutRatios: Float64Array.from(data.nodes, (node) => node.layoutRatio),
  links: ends,
  radii: null,
  forces: options.forces,
});

const view = { left: -width / 2, top: -height / 2, zoom: 1, width, height, pixelRatio: 1 };
const bands = lib.bandsOf(view, bandCount);
const rasters = bands.map((band) => new lib.LinkRaster(lib.pictureSize(view).width, band.height));
const pixels = bands.map((band) => new Uint8ClampedArray(lib.pictureSize(view).width * band.height * 4));
const cpuMs = (work) => {
  const start = process.cpuUsage();
  work();
  const used = process.cpuUsage(start);
  return (used.user + used.system) / 1000;
};

console.log(`${bands.length} bands of a ${width} × ${height} view; CPU ms per band, the least of ${REPEATS}`);
let ticked = 0;
const slowest = [];
for (const tick of TICKS) {
  for (; ticked < tick; ticked++) simulation.tick();
  const positions = simulation.positions();
  const least = bands.map(() => Number.POSITIVE_INFINITY);
  for (let repeat = 0; repeat < REPEATS; repeat++) {
    bands.forEach((band, index) => {
      const spent = cpuMs(() => lib.paintGraph(rasters[index], pixels[index], positions, ends, groups, nodes, view, band));
      least[index] = Math.min(least[index], spent);
    });
  }
  slowest.push(Math.max(...least));
  console.log(`after ${tick} ticks: ${least.map((ms) => ms.toFixed(1)).join(", ")} (slowest ${Math.max(...least).toFixed(1)})`);
}
console.log(`slowest band, mean over the layouts: ${(slowest.reduce((sum, ms) => sum + ms, 0) / slowest.length).toFixed(1)} ms`);
