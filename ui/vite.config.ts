/// <reference types="vitest/config" />
import { execSync } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { availableParallelism } from "node:os";
import { fileURLToPath } from "node:url";
import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import EnvironmentOrder from "./vitest.environment-order.ts";
import { patchKitySource, patchMinderCoreSource } from "./src/pages/mindmap/libraryPatches.ts";

// The edition is a build setting: "full" (shipped) or "llm" (shows the AI pages).
const edition = process.env.BRENLO_EDITION === "llm" ? "llm" : "full";

// The hosts a download page may lie on: the build's list when CMake runs the build, else the
// default of the root CMakeLists.txt, so that the front end checks the back end's list.
function updatePageHosts(): string[] {
  const list =
    process.env.BRENLO_UPDATE_PAGE_HOSTS ??
    /set\(BRENLO_UPDATE_PAGE_HOSTS "([^"]*)"/.exec(readFileSync(new URL("../CMakeLists.txt", import.meta.url), "utf8"))?.[1] ??
    "";
  return list.split(/[;,]/).filter((host) => host !== "");
}

function packageVersion(): string {
  return JSON.parse(readFileSync(new URL("./package.json", import.meta.url), "utf8")).version;
}

// Two blanks, the source revision (8 hex digits) and the build date: "  1a2b3c4d@2026-12-14".
function buildTag(): string {
  let revision = "00000000";
  try {
    revision = execSync("git rev-parse --short=8 HEAD", { stdio: ["ignore", "pipe", "ignore"] }).toString().trim();
  } catch {
    // Not a git checkout: the revision stays unknown.
  }
  return `  ${revision}@${new Date().toISOString().slice(0, 10)}`;
}

// Classic scripts copied from the installed packages into every build, never kept in the source
// tree. The sequence-diagram library expects Underscore and Raphaël as globals; the page loads the
// three on first use from /vendor. The mind-map host page loads kity, the mind-map core and the
// hotbox from /kityminder/vendor; kity and the core are patched (no evaluated code, faster loading).
interface VendorFile {
  packagePath: string;
  transform?: (source: string) => string;
}

const VENDOR_FILES: Record<string, VendorFile> = {
  "vendor/underscore.min.js": { packagePath: "underscore/underscore-min.js" },
  "vendor/raphael.min.js": { packagePath: "raphael/raphael.min.js" },
  "vendor/sequence-diagram.min.js": { packagePath: "@rokt33r/js-sequence-diagrams/dist/sequence-diagram-raphael-min.js" },
  "kityminder/vendor/kity.js": { packagePath: "kity/dist/kity.js", transform: patchKitySource },
  "kityminder/vendor/kityminder.core.js": { packagePath: "kityminder-core/dist/kityminder.core.js", transform: patchMinderCoreSource },
  "kityminder/vendor/kityminder.core.css": { packagePath: "kityminder-core/dist/kityminder.core.css" },
  "kityminder/vendor/hotbox.js": { packagePath: "hotbox-minder/hotbox.js" },
  "kityminder/vendor/hotbox.css": { packagePath: "hotbox-minder/hotbox.css" },
};

function vendorScripts(): Plugin {
  return {
    name: "brenlo-vendor-scripts",
    apply: "build",
    generateBundle() {
      for (const [fileName, { packagePath, transform }] of Object.entries(VENDOR_FILES)) {
        const source = readFileSync(new URL(`./node_modules/${packagePath}`, import.meta.url), "utf8");
        // The source-map comments name files that are not copied.
        const copied = source.replace(/\n\/\/# sourceMappingURL=\S+\s*$/, "\n");
        this.emitFile({ type: "asset", fileName, source: transform ? transform(copied) : copied });
      }
    },
  };
}

// The annotation page runs pdf.js: its module worker, packed character maps and standard fonts lie
// beside the page, copied from the installed package into every build.
function pdfAssets(): Plugin {
  const packageDir = new URL("./node_modules/pdfjs-dist/", import.meta.url);
  return {
    name: "brenlo-pdf-assets",
    apply: "build",
    generateBundle() {
      const worker = readFileSync(new URL("build/pdf.worker.min.mjs", packageDir), "utf8");
      this.emitFile({ type: "asset", fileName: "pdfannot/pdf.worker.min.mjs", source: worker.replace(/\n\/\/# sourceMappingURL=\S+\s*$/, "\n") });
      for (const folder of ["cmaps", "standard_fonts"]) {
        for (const name of readdirSync(new URL(`${folder}/`, packageDir))) {
          this.emitFile({ type: "asset", fileName: `pdfannot/${folder}/${name}`, source: readFileSync(new URL(`${folder}/${name}`, packageDir)) });
        }
      }
    },
  };
}

export default defineConfig({
  plugins: [react(), tailwindcss(), vendorScripts(), pdfAssets()],
  // Relative asset addresses: the pages are served from the desktop shell's own origin.
  base: "./",
  define: {
    __APP_EDITION__: JSON.stringify(edition),
    __APP_VERSION__: JSON.stringify(packageVersion()),
    __UPDATE_PAGE_HOSTS__: JSON.stringify(updatePageHosts()),
    __BUILD_TAG__: JSON.stringify(buildTag()),
  },
  // Default imports of CommonJS modules that mark themselves as compiled ES modules
  // (`__esModule`) take their `default` export, as they did before the bundler became Rolldown:
  // in a package of type "module" Rolldown would hand over the whole `module.exports` object,
  // and the formula plugin of markdown-it is such a module.
  legacy: { inconsistentCjsInterop: true },
  worker: {
    // The workers are modules, strict by nature; the bundler keeps a source's own "use strict"
    // only, so the classic scripts it makes of them say so explicitly.
    rolldownOptions: { output: { strict: true } },
  },
  server: {
    host: "127.0.0.1",
    port: 1420,
    strictPort: true,
  },
  build: {
    outDir: process.env.BRENLO_UI_OUT_DIR || "dist",
    emptyOutDir: true,
    target: "es2022",
    chunkSizeWarningLimit: 1024,
    // The gzip size of every chunk in the build's listing cost seconds per edition and told nobody
    // anything: the program ships its files brotli-compressed (scripts/embed-files.mjs).
    reportCompressedSize: false,
    // The main window, the Markdown viewer windows and the annotation windows are separate pages.
    rolldownOptions: {
      input: {
        main: fileURLToPath(new URL("./index.html", import.meta.url)),
        mdview: fileURLToPath(new URL("./mdview.html", import.meta.url)),
        pdfannot: fileURLToPath(new URL("./pdfannot/index.html", import.meta.url)),
      },
    },
  },
  test: {
    environment: "jsdom",
    // Tests of one edition's pages end in ".llm.test"; each run takes its own edition's files.
    include: edition === "llm" ? ["src/**/*.llm.test.{ts,tsx}"] : ["src/**/*.test.{ts,tsx}"],
    exclude: edition === "llm" ? [] : ["src/**/*.llm.test.{ts,tsx}"],
    restoreMocks: true,
    // Files share a worker (the set-up file gives each a fresh start), and a machine with two cores
    // runs two workers rather than one.
    isolate: false,
    maxWorkers: Math.max(2, availableParallelism() - 1),
    sequence: { sequencer: EnvironmentOrder },
    // Bounds against a hang, not budgets: with every core busy a test takes many times as long.
    testTimeout: 60_000,
    hookTimeout: 60_000,
    setupFiles: ["./src/testing/setupTests.ts"],
    reporters: ["default", "./vitest.closing-line.ts"],
  },
});
