#!/usr/bin/env node
// Bundles page.ts, with the front end's own packages, into one classic script for the benchmark.
//
//   node bench/markdown/bundle.mjs <out dir>     writes <out dir>/page.js
import { createRequire } from "node:module";
import { resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = (path) => fileURLToPath(new URL(path, import.meta.url));
const ui = here("../../ui/");
const fromUi = createRequire(resolve(ui, "package.json"));
const { build } = await import(pathToFileURL(fromUi.resolve("vite")).href);

await build({
  configFile: false,
  root: ui,
  logLevel: "warn",
  publicDir: false,
  // page.ts lies outside ui/: its bare imports are resolved from ui/, so that they are the very
  // modules the front end's rendering uses (the page times highlight.js and KaTeX through them).
  resolve: { dedupe: ["markdown-it", "highlight.js", "katex"] },
  build: {
    outDir: resolve(process.argv[2]),
    emptyOutDir: true,
    lib: { entry: here("page.ts"), formats: ["iife"], name: "markdownBench", fileName: () => "page.js" },
  },
});
