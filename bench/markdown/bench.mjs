#!/usr/bin/env node
// Times renderMarkdownHtml of a 1 MB note in the real program's window against a bare
// markdown-it render of the same text in the same page and run. The ratio printed last is that of
// the first render of a note the program has not seen before (the median over several such
// notes), the render that opening a note costs.
//
// Where that time goes: beyond what the bare render does, mostly highlight.js and KaTeX on the
// note's 500 code blocks and 200 formulas, work the bare render does not do at all: highlight.js's
// matching of each language's patterns and KaTeX's typesetting of each formula, both inside the
// libraries. highlight.js's own emitter, which built a tree of every piece of a code block before
// writing it out, cost about a quarter of its time; the program's emitter writes the HTML straight
// away. Then linkify, the program's rules and the sanitiser's check of every attribute (of the
// heading ids above all, which are checked against the page each time). The linkify rule was given
// nearly every paragraph, because the text of a link made from an address is that address; it now
// gets only paragraphs with an address-like text outside links, found as each paragraph is parsed
// (the same walk over every paragraph once the note was parsed cost three to five times as much),
// and the formula repair and the raw-HTML mark are made by the parse rules rather than by walks
// over every token afterwards. Both sides spend about a tenth of their time constructing
// markdown-it's tokens, whose fields its published build sets through a slow helper each: a cost
// of markdown-it itself, common to both sides.
// linkify-it's check of what follows a scheme costs about a tenth of a millisecond a call in this
// engine, for any address; made up to four times for each of the note's thousands of addresses it
// was some 85 % of the time, and kept by address it is now a small part. The formula plugin's
// parse rules were the next largest part of what the breakdown counts as markdown-it's own: one
// ran ahead of the text rule at every step of every paragraph and copied the rest of it each time;
// they are now asked only where their first character allows a match. Each side's time still swings
// with the machine's other work and with the collections that fall into it, which stretch one
// side's run and not the other's: hence the median over many notes, each side measured after a
// warm-up of its own (see `eachAfterWarmUp`). The ratio is taken note by note, so that a stretch of
// load on the machine, which slows both renders of a note alike, cancels out of it. Nine notes were
// too few: a single note's ratio ranged from about 0.6 to 7 on a calm machine, and the median of
// nine moved between 2.6 and 4.8 from run to run; resampling the 25 notes of one run on a busy
// machine put nine notes' median anywhere between 2.0 and 3.3 (the middle 80 % of resamples) and 25
// notes' between 2.2 and 2.6.
//
//   node bench/markdown/bench.mjs <build dir> <bundled page script>
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { App, waitFor } from "../../e2e/lib/app.mjs";

const ROUNDS = 9;
// The unseen notes whose median ratio is the benchmark's figure (see above).
const UNSEEN_NOTES = 25;
const BREAKDOWNS = 3;
// The variants of the notes each side renders, untimed, before the note it is timed on.
const WARM_UP_VARIANTS = 1000;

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
  /**
   * The results of `sides` (step names) on the note of `variant` (null: the repeated note). A
   * render leaves garbage that the engine collects during whatever runs next: timed straight after
   * the other side, a side paid for the other's collections, and a note's ratio swung from 1 to 11
   * with the order of the two. So each side first renders another note of the same kind, untimed
   * (for an unseen note, one it has not seen either): the collections a timed render pays for are
   * then of its own side's garbage. Pausing between the sides does not serve: the first render
   * after a second of idleness takes several times as long, whichever side it is.
   */
  const eachAfterWarmUp = async (variant, sides) => {
    await step("prepare", variant, variant === null ? null : WARM_UP_VARIANTS + variant);
    const results = {};
    for (const side of sides) results[side] = await step(side, true);
    return results;
  };
  /** Both sides' times for the note of `variant`, in the order `round` gives: rounds alternate. */
  const renderBoth = (variant, round) => eachAfterWarmUp(variant, round % 2 === 0 ? ["ours", "bare"] : ["bare", "ours"]);

  const bytes = await step("bytes");
  // The window's first render, the program's side first, neither side warmed up.
  await step("prepare", null, null);
  const freshWindow = { ours: await step("ours", false), bare: await step("bare", false) };
  const again = [];
  for (let round = 0; round < ROUNDS; round++) again.push(await renderBoth(null, round));
  const unseen = [];
  for (let variant = 0; variant < UNSEEN_NOTES; variant++) unseen.push(await renderBoth(variant, variant));
  const parts = [];
  for (let variant = UNSEEN_NOTES; variant < UNSEEN_NOTES + BREAKDOWNS; variant++) parts.push(await eachAfterWarmUp(variant, ["breakdown", "bareBreakdown"]));
  const same = await step("sameAsSanitizedWhole", UNSEEN_NOTES + BREAKDOWNS);

  const againOurs = median(again.map((round) => round.ours));
  const againBare = median(again.map((round) => round.bare));
  const unseenRatios = unseen.map((round) => round.ours / round.bare);
  console.log(`note: ${bytes} bytes`);
  console.log(`first render in a fresh window: ${ms(freshWindow.ours)}, bare ${ms(freshWindow.bare)}, ratio ${ratioOf(freshWindow.ours, freshWindow.bare)}`);
  console.log(`render again (results kept): ${ms(againOurs)}, bare ${ms(againBare)}, ratio ${ratioOf(againOurs, againBare)} (medians of ${ROUNDS})`);
  console.log(`where an unseen note's time goes (medians of ${BREAKDOWNS} notes):`);
  console.log(`  parse ${partsText(parts.map((note) => note.breakdown.parse))}; bare ${ms(median(parts.map((note) => note.bareBreakdown.parse)))}`);
  console.log(`  render ${partsText(parts.map((note) => note.breakdown.render))}; bare ${ms(median(parts.map((note) => note.bareBreakdown.render)))}`);
  console.log(`first render of an unseen note: ${ms(median(unseen.map((round) => round.ours)))}, ` +
    `bare ${ms(median(unseen.map((round) => round.bare)))} (medians of ${UNSEEN_NOTES}); ratios ${unseenRatios.map((ratio) => ratio.toFixed(2)).join(" ")}`);
  if (!same) throw new Error("renderMarkdownHtml differs from the whole-document sanitiser's output");
  console.log(`ratio ${median(unseenRatios).toFixed(2)}`);
} finally {
  await app.stop();
}
