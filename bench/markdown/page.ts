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
  for (const name of ["formula_repair", "note_raw_html", "heading_ids"]) parts.replaceRule(md.core.ruler, name, OURS);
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

/** Each side's time for rendering `text` once; `oursFirst` says which side goes first. */
function renderBoth(text: string, oursFirst: boolean): { ours: number; bare: number } {
  if (oursFirst) {
    const ours = time(() => renderMarkdownHtml(text));
    return { ours, bare: time(() => bare.render(text)) };
  }
  const bareTime = time(() => bare.render(text));
  return { ours: time(() => renderMarkdownHtml(text)), bare: bareTime };
}

/**
 * Where the time of rendering a note that neither side has seen goes, in parsing and in rendering
 * the tokens to the page's HTML; "markdown-it" is what is left: markdown-it itself with the
 * formula and task-list plugins.
 */
function breakdown(variant: number) {
  const text = makeNote({ variant });
  const md = sharedMarkdownIt();
  const parts = new Breakdown();
  timeParts(md, parts);
  const sanitizeWhole = parts.timed("sanitiser", sanitizeRenderedHtml);
  try {
    const env: RenderEnv = {};
    let tokens: ReturnType<MarkdownIt["parse"]> = [];
    const parse = time(() => (tokens = md.parse(text, env)));
    const parseParts = parts.spent;
    parts.spent = {};
    const render = time(() => {
      const html = md.renderer.render(tokens, md.options, env);
      return env.holdsRawHtml ? sanitizeWhole(html) : html;
    });
    let bareTokens: ReturnType<MarkdownIt["parse"]> = [];
    const bareParse = time(() => (bareTokens = bare.parse(text, {})));
    const bareRender = time(() => bare.renderer.render(bareTokens, bare.options, {}));
    return { parse: withRest(parse, parseParts), render: withRest(render, parts.spent), bareParse, bareRender };
  } finally {
    parts.restore();
  }
}

/** The parts of a `total`, with what they leave of it as "markdown-it". */
function withRest(total: number, spent: Record<string, number>): Record<string, number> {
  const timed = Object.values(spent).reduce((sum, ms) => sum + ms, 0);
  return { total, "markdown-it": total - timed, ...spent };
}

// Each step is a call of its own, so that no script of the benchmark runs long in the page.
const steps = {
  bytes: () => new TextEncoder().encode(repeated).length,
  /** The repeated note, rendered by both sides in turn; the first call is the window's first render. */
  renderRepeated: () => renderBoth(repeated, true),
  /** A note of its own `variant`, which neither side has seen, rendered once by each. */
  renderUnseen: (variant: number) => renderBoth(makeNote({ variant }), variant % 2 === 0),
  breakdown,
  sameAsSanitizedWhole: (variant: number) => sameAsSanitizedWhole(repeated) && sameAsSanitizedWhole(makeNote({ variant })),
};

(window as unknown as Record<string, unknown>).__markdownBench = steps;
