#!/usr/bin/env node
// Bundles page.ts, with the front end's own packages, into one classic script for the benchmark.
//
//   node bench/markdown/bundle.mjs <out dir>     writes <out dir>/page.js
import { createRequire } from "node:module";
import { dirname, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = (path) => fileURLToPath(new URL(path, import.meta.url));
const ui = here("../../ui/");
const fromUi = createRequire(resolve(ui, "package.json"));
const { build } = await import(pathToFileURL(fromUi.resolve("vite")).href);
// page.ts lies outside ui/: its bare import is pointed at the same markdown-it build the front end uses.
const markdownIt = resolve(dirname(fromUi.resolve("markdown-it/package.json")), "dist/markdown-it.mjs");

await build({
  configFile: false,
  root: ui,
  logLevel: "warn",
  publicDir: false,
  resolve: { alias: [{ find: /^markdown-it$/, replacement: markdownIt }] },
  build: {
    outDir: resolve(process.argv[2]),
    emptyOutDir: true,
    lib: { entry: here("page.ts"), formats: ["iife"], name: "markdownBench", fileName: () => "page.js" },
  },
});
