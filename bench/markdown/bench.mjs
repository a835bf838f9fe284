#!/usr/bin/env node
// Times renderMarkdownHtml of a 1 MB note in the real program's window against a bare
// markdown-it render of the same text in the same page and run. The ratio printed last is that of
// the first render of a note the program has not seen before (the median over several such
// notes), the render that opening a note costs.
//
// Where that time goes: beyond what the bare render does, mostly highlight.js and KaTeX on the
// note's 500 code blocks and 200 formulas, then markdown-it's formula and task-list rules, then
// linkify. linkify-it's check of what follows a scheme costs about a tenth of a millisecond a call
// in this engine, for any address; made up to four times for each of the note's thousands of
// addresses it was some 85 % of the time, and kept by address it is now a small part. The ratio of
// a single note still swings with the machine's other work, which stretches one side's run and not
// the other's: hence the median over several notes.
//
//   node bench/markdown/bench.mjs <build dir> <bundled page script>
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { App, waitFor } from "../../e2e/lib/app.mjs";

const ROUNDS = 7;
const BREAKDOWNS = 3;

const buildDir = resolve(process.argv[2] || "build");
const pageScript = readFileSync(process.argv[3], "utf8");

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(1)} ms`;
/** "<total> ms: <part> <ms>, ..." from each note's parts, the median of each. */
const partsText = (notes) => {
  const names = [...new Set(notes.flatMap((note) => Object.keys(note)))].filter((name) => name !== "total");
  const of = (name) => ms(median(notes.map((note) => note[name] ?? 0)));
  return `${of("total")}: ${names.map((name) => `${name} ${of(name)}`).join(", ")}`;
};
const ratioOf = (ours, bare) => (ours / bare).toFixed(2);

const app = await App.start(resolve(buildDir, "brenlo-desktop"));
try {
  await app.inWindow("main");
  await waitFor(() => app.session.execute("return document.readyState === 'complete'"), 30000, "the main window's page");
  await app.session.execute(pageScript);
  const step = (name, ...args) => app.session.execute(`return window.__markdownBench[arguments[0]](...arguments[1]);`, name, args);

  const bytes = await step("bytes");
  const freshWindow = await step("renderRepeated");
  const again = [];
  for (let round = 0; round < ROUNDS; round++) again.push(await step("renderRepeated"));
  const unseen = [];
  for (let variant = 0; variant < ROUNDS; variant++) unseen.push(await step("renderUnseen", variant));
  const parts = [];
  for (let variant = ROUNDS; variant < ROUNDS + BREAKDOWNS; variant++) parts.push(await step("breakdown", variant));
  const same = await step("sameAsSanitizedWhole", ROUNDS + BREAKDOWNS);

  const againOurs = median(again.map((round) => round.ours));
  const againBare = median(again.map((round) => round.bare));
  // Each round's two renders ran back to back on the same note: their ratio is the least disturbed
  // by the machine's other work.
  const unseenRatios = unseen.map((round) => round.ours / round.bare);
  console.log(`note: ${bytes} bytes`);
  console.log(`first render in a fresh window: ${ms(freshWindow.ours)}, bare ${ms(freshWindow.bare)}, ratio ${ratioOf(freshWindow.ours, freshWindow.bare)}`);
  console.log(`render again (results kept): ${ms(againOurs)}, bare ${ms(againBare)}, ratio ${ratioOf(againOurs, againBare)} (medians of ${ROUNDS})`);
  console.log(`where an unseen note's time goes (medians of ${BREAKDOWNS} notes):`);
  console.log(`  parse ${partsText(parts.map((note) => note.parse))}; bare ${ms(median(parts.map((note) => note.bareParse)))}`);
  console.log(`  render ${partsText(parts.map((note) => note.render))}; bare ${ms(median(parts.map((note) => note.bareRender)))}`);
  console.log(`first render of an unseen note: ${ms(median(unseen.map((round) => round.ours)))}, ` +
    `bare ${ms(median(unseen.map((round) => round.bare)))} (medians of ${ROUNDS}); ratios ${unseenRatios.map((ratio) => ratio.toFixed(2)).join(" ")}`);
  if (!same) throw new Error("renderMarkdownHtml differs from the whole-document sanitiser's output");
  console.log(`ratio ${median(unseenRatios).toFixed(2)}`);
} finally {
  await app.stop();
}
