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

/** `library`'s function `name`, standing in for it until the answer is called: each call's time goes to `spent`. */
function timeCalls<Library, Name extends keyof Library>(library: Library, name: Name, spent: (ms: number) => void): () => void {
  const original = library[name] as (...args: unknown[]) => unknown;
  library[name] = ((...args: unknown[]) => {
    const start = performance.now();
    try {
      return original.apply(library, args);
    } finally {
      spent(performance.now() - start);
    }
  }) as Library[Name];
  return () => {
    library[name] = original as Library[Name];
  };
}

/** Times spent in highlight.js and KaTeX while `work` runs, beside its whole time. */
function timeWithLibraries(work: () => unknown): { total: number; highlight: number; katex: number } {
  const spent = { highlight: 0, katex: 0 };
  const restore = [
    timeCalls(hljs, "highlight", (ms) => (spent.highlight += ms)),
    timeCalls(katex, "renderToString", (ms) => (spent.katex += ms)),
  ];
  try {
    return { total: time(work), ...spent };
  } finally {
    for (const undo of restore) undo();
  }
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

/** Where the time of rendering a note that neither side has seen goes. */
function breakdown(variant: number) {
  const text = makeNote({ variant });
  const md = sharedMarkdownIt();
  const env: RenderEnv = {};
  let tokens: ReturnType<MarkdownIt["parse"]> = [];
  let bareTokens: ReturnType<MarkdownIt["parse"]> = [];
  const parse = time(() => (tokens = md.parse(text, env)));
  const bareParse = time(() => (bareTokens = bare.parse(text, {})));
  const render = timeWithLibraries(() => md.renderer.render(tokens, md.options, env));
  const bareRender = time(() => bare.renderer.render(bareTokens, bare.options, {}));
  return { parse, bareParse, render: render.total, bareRender, highlight: render.highlight, katex: render.katex };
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
