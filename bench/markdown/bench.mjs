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
// Nothing of this one was rendered before, and its paragraphs, code blocks and formulas differ.
const distinctNote = makeNote({ distinct: true });

const app = await App.start(resolve(buildDir, "brenlo-desktop"));
try {
  await app.inWindow("main");
  await waitFor(() => app.session.execute("return document.readyState === 'complete'"), 30000, "the main window's page");
  await app.session.execute(pageScript);
  // The first render of each side, as a note opened once; then alternating rounds, the median of
  // each side. A note being edited renders again and again.
  const times = await app.session.executeAsync(`
    const [text, rounds, distinctText, done] = arguments;
    const bench = window.__markdownBench;
    const time = (render) => { const start = performance.now(); render(text); return performance.now() - start; };
    const firstOurs = time(bench.ours);
    const firstBare = time(bench.bare);
    const ours = [], bare = [], parse = [];
    for (let i = 0; i < rounds; i++) { ours.push(time(bench.ours)); bare.push(time(bench.bare)); }
    for (let i = 0; i < rounds; i++) parse.push(time(bench.parse));
    const distinctOurs = time(() => bench.ours(distinctText));
    const distinctBare = time(() => bench.bare(distinctText));
    done({ firstOurs, firstBare, distinctOurs, distinctBare, ours, bare, parse, sanitizeWhole: time(bench.sanitizeWhole),
      same: bench.sameAsSanitizedWhole(text) && bench.sameAsSanitizedWhole(distinctText) });`, note, ROUNDS, distinctNote);
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const ours = median(times.ours);
  const bare = median(times.bare);
  const ms = (value) => `${value.toFixed(1)} ms`;
  console.log(`note: ${Buffer.byteLength(note)} bytes`);
  console.log(`first render: ${ms(times.firstOurs)}, bare ${ms(times.firstBare)}, ratio ${(times.firstOurs / times.firstBare).toFixed(2)}`);
  console.log(`first render of a note whose sections all differ: ${ms(times.distinctOurs)}, bare ${ms(times.distinctBare)}, ` +
    `ratio ${(times.distinctOurs / times.distinctBare).toFixed(2)}`);
  console.log(`renderMarkdownHtml: ${ms(ours)} (median of ${ROUNDS})`);
  console.log(`  of which parsing with the program's rules: ${ms(median(times.parse))}`);
  console.log(`  (rendering and sanitising the whole output instead: ${ms(times.sanitizeWhole)})`);
  console.log(`bare markdown-it:   ${ms(bare)} (median of ${ROUNDS})`);
  if (!times.same) throw new Error("renderMarkdownHtml differs from the whole-document sanitiser's output");
  console.log(`ratio ${(ours / bare).toFixed(2)}`);
} finally {
  await app.stop();
}
