#!/usr/bin/env node
// Times renderMarkdownHtml of a 1 MB note in the real program's window against a bare
// markdown-it render of the same text in the same page and run. Prints the ratio last.
//
//   node bench/markdown/bench.mjs <build dir> <bundled page script>
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { App, waitFor } from "../../e2e/lib/app.mjs";
import { makeNote } from "./make_note.mjs";

const ROUNDS = 7;

const buildDir = resolve(process.argv[2] || "build");
const pageScript = readFileSync(process.argv[3], "utf8");
const note = makeNote();

const app = await App.start(resolve(buildDir, "brenlo-desktop"));
try {
  await app.inWindow("main");
  await waitFor(() => app.session.execute("return document.readyState === 'complete'"), 30000, "the main window's page");
  await app.session.execute(pageScript);
  // Alternating rounds after a warm-up of each; the median of each side.
  const times = await app.session.executeAsync(`
    const [text, rounds, done] = arguments;
    const bench = window.__markdownBench;
    const time = (render) => { const start = performance.now(); render(text); return performance.now() - start; };
    time(bench.ours);
    time(bench.bare);
    const ours = [], bare = [], markup = [], sanitize = [];
    for (let i = 0; i < rounds; i++) { ours.push(time(bench.ours)); bare.push(time(bench.bare)); }
    // The two stages of ours, for the breakdown only.
    const html = bench.markup(text);
    for (let i = 0; i < rounds; i++) {
      markup.push(time(bench.markup));
      const start = performance.now();
      bench.sanitize(html);
      sanitize.push(performance.now() - start);
    }
    done({ ours, bare, markup, sanitize, htmlLength: html.length });`, note, ROUNDS);
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const ours = median(times.ours);
  const bare = median(times.bare);
  console.log(`note: ${Buffer.byteLength(note)} bytes, rendered HTML: ${times.htmlLength} characters`);
  console.log(`renderMarkdownHtml: ${ours.toFixed(1)} ms (median of ${ROUNDS})`);
  console.log(`  markdown-it with the program's rules: ${median(times.markup).toFixed(1)} ms`);
  console.log(`  sanitising: ${median(times.sanitize).toFixed(1)} ms`);
  console.log(`bare markdown-it:   ${bare.toFixed(1)} ms (median of ${ROUNDS})`);
  console.log(`ratio ${(ours / bare).toFixed(2)}`);
} finally {
  await app.stop();
}
