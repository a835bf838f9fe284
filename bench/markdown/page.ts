// The code the benchmark runs inside the real window: the program's Markdown rendering against a
// bare markdown-it with its default options on the same notes, a breakdown of where the program's
// time goes, and a check that the HTML built safe is what the whole-document sanitiser would
// leave. Bundled into one script that the benchmark hands to the page.
import hljs from "highlight.js/lib/common";
import katex from "katex";
import MarkdownIt from "markdown-it";
import { sharedMarkdownIt } from "../../ui/src/markdown/markdownIt";
import { renderMarkdownHtml } from "../../ui/src/markdown/render";
import type { RenderEnv } from "../../ui/src/markdown/safeOutput";
import { sanitizeRenderedHtml } from "../../ui/src/markdown/sanitize";
import { parsedRenderedHtml } from "../../ui/src/testing/renderedMarkup";
import { makeNote } from "./make_note.mjs";

const bare = new MarkdownIt();

function time(work: () => unknown): number {
  const start = performance.now();
  work();
  return performance.now() - start;
}

type AnyFunction = (this: unknown, ...args: never[]) => unknown;

interface RulerOfAnyRules {
  __rules__: { name: string; fn: unknown }[];
  __cache__: unknown;
}

/**
 * Where the time of the calls it times goes: each call's time goes to its part, less the time of
 * the timed calls it makes in turn, so that the parts add up without counting anything twice.
 * What it stands in for is put back by `restore`.
 */
class Breakdown {
  spent: Record<string, number> = {};
  private readonly undo: (() => void)[] = [];
  private timedInside = 0;

  /** `original`, its calls timed to `part`. */
  timed<Fn extends AnyFunction>(part: string, original: Fn): Fn {
    // eslint-disable-next-line @typescript-eslint/no-this-alias
    const breakdown = this;
    return function (this: unknown, ...args: never[]) {
      const outerInside = breakdown.timedInside;
      breakdown.timedInside = 0;
      const start = performance.now();
      try {
        return original.apply(this, args);
      } finally {
        const elapsed = performance.now() - start;
        breakdown.spent[part] = (breakdown.spent[part] ?? 0) + elapsed - breakdown.timedInside;
        breakdown.timedInside = outerInside + elapsed;
      }
    } as Fn;
  }

  /** The function `owner[key]` (when there is one), timed to `part` until `restore`. */
  replace<Owner extends object>(owner: Owner, key: keyof Owner, part: string): void {
    const original = owner[key];
    if (typeof original !== "function") return;
    owner[key] = this.timed(part, original as AnyFunction) as Owner[keyof Owner];
    this.undo.push(() => (owner[key] = original));
  }

  /** The rule `name` of a markdown-it ruler, timed to `part` until `restore`. */
  replaceRule(ruler: RulerOfAnyRules, name: string, part: string): void {
    const rule = ruler.__rules__.find((candidate) => candidate.name === name);
    if (!rule) throw new Error(`markdown-it has no rule ${name}`);
    const original = rule.fn;
    rule.fn = this.timed(part, original as AnyFunction);
    ruler.__cache__ = null;
    this.undo.push(() => {
      rule.fn = original;
      ruler.__cache__ = null;
    });
  }

  restore(): void {
    for (const undo of this.undo.splice(0).reverse()) undo();
  }
}

const OURS = "our rules";

/** Times the parts of the shared instance's work: linkify, the program's rules and renderers, highlight.js, KaTeX, the sanitiser. */
function timeParts(md: MarkdownIt, parts: Breakdown): void {
  parts.replaceRule(md.core.ruler, "linkify", "linkify");
  // The inline linkify rule is asked at every mark in every paragraph and answers at once unless
  // "://" stands there: timing each call would count mostly the timing itself, so its one call
  // into linkify-it, made where an address may start, is timed instead.
  parts.replace(md.linkify, "matchAtStart", "linkify");
  // The repair of formula texts and the mark of raw HTML are made inside the formula plugin's and
  // markdown-it's raw-HTML rules, as they make their tokens: that small part is counted with
  // markdown-it's.
  parts.replaceRule(md.core.ruler, "heading_ids", OURS);
  parts.replaceRule(md.inline.ruler, "wikilink", OURS);
  for (const name of ["link_open", "image", "fence", "wikilink", "wikilink_embed"]) parts.replace(md.renderer.rules, name, OURS);
  parts.replace(md.options, "highlight", OURS);
  // Every attribute is rendered through the sanitiser's check.
  parts.replace(md.renderer, "renderAttrs", "sanitiser");
  parts.replace(hljs, "highlight", "highlight.js");
  parts.replace(katex, "renderToString", "KaTeX");
}

function sameAsSanitizedWhole(text: string): boolean {
  return parsedRenderedHtml(renderMarkdownHtml(text)) === parsedRenderedHtml(sanitizeRenderedHtml(sharedMarkdownIt().render(text)));
}

const repeated = makeNote();

// The note the next steps time, and the one each side renders first, untimed (see bench.mjs).
let note = repeated;
let warmUpNote = repeated;

const noteOf = (variant: number | null) => (variant === null ? repeated : makeNote({ variant }));

/**
 * Makes the notes of `variant` and `warmUpVariant` (null: the repeated note) the ones the next
 * steps render, so that no side's step pays for making them.
 */
function prepare(variant: number | null, warmUpVariant: number | null): void {
  note = noteOf(variant);
  warmUpNote = noteOf(warmUpVariant);
  // Joining a note's parts leaves a string of pieces that the first search flattens; neither side
  // should pay for that.
  /\0/.test(note);
  /\0/.test(warmUpNote);
}

/** `measure` of the prepared note, after `render` of the warm-up note when `warmUp` says so. */
function afterWarmUp<T>(render: (text: string) => unknown, measure: () => T, warmUp = true): T {
  if (warmUp) render(warmUpNote);
  return measure();
}

const renderBare = (text: string) => bare.render(text);

/**
 * Where the time of rendering the prepared note goes, in parsing and in rendering the tokens to
 * the page's HTML; "markdown-it" is what is left: markdown-it itself with the formula and
 * task-list plugins.
 */
function breakdown() {
  const md = sharedMarkdownIt();
  const parts = new Breakdown();
  timeParts(md, parts);
  const sanitizeWhole = parts.timed("sanitiser", sanitizeRenderedHtml);
  try {
    const env: RenderEnv = {};
    let tokens: ReturnType<MarkdownIt["parse"]> = [];
    const parse = time(() => (tokens = md.parse(note, env)));
    const parseParts = parts.spent;
    parts.spent = {};
    const render = time(() => {
      const html = md.renderer.render(tokens, md.options, env);
      return env.holdsRawHtml ? sanitizeWhole(html) : html;
    });
    return { parse: withRest(parse, parseParts), render: withRest(render, parts.spent) };
  } finally {
    parts.restore();
  }
}

/** The bare render of the prepared note, parsing and rendering timed apart. */
function bareBreakdown() {
  let tokens: ReturnType<MarkdownIt["parse"]> = [];
  const parse = time(() => (tokens = bare.parse(note, {})));
  return { parse, render: time(() => bare.renderer.render(tokens, bare.options, {})) };
}

/** The parts of a `total`, with what they leave of it as "markdown-it". */
function withRest(total: number, spent: Record<string, number>): Record<string, number> {
  const timed = Object.values(spent).reduce((sum, ms) => sum + ms, 0);
  return { total, "markdown-it": total - timed, ...spent };
}

// Each step is a call of its own, so that no script of the benchmark runs long in the page.
const steps = {
  bytes: () => new TextEncoder().encode(repeated).length,
  prepare,
  ours: (warmUp: boolean) => afterWarmUp(renderMarkdownHtml, () => time(() => renderMarkdownHtml(note)), warmUp),
  bare: (warmUp: boolean) => afterWarmUp(renderBare, () => time(() => renderBare(note)), warmUp),
  breakdown: () => afterWarmUp(renderMarkdownHtml, breakdown),
  bareBreakdown: () => afterWarmUp(renderBare, bareBreakdown),
  sameAsSanitizedWhole: (variant: number) => sameAsSanitizedWhole(repeated) && sameAsSanitizedWhole(makeNote({ variant })),
};

(window as unknown as Record<string, unknown>).__markdownBench = steps;
