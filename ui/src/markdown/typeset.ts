// Formula typesetting for inline formulas, display formulas and formula fences alike, through one
// KaTeX, with the HTML of each formula kept across renders.
import katex, { type KatexOptions } from "katex";
import { memoize } from "./memoize";

// Enough for every formula of a long note.
const FORMULAS_KEPT = 2000;

// KaTeX is looked up on each call rather than held, so that a test may stand in for it. Its output
// depends on the text, the display mode and whether errors throw; the callers' other options
// (strictness) only decide which warnings are logged.
function typeset(latex: string, options: KatexOptions): string {
  return katex.renderToString(latex, options);
}

/** KaTeX's `renderToString`, its results kept; options never include `trust` or macros. */
export const typesetFormula = memoize(
  typeset,
  (latex, options) => `${options.displayMode ? "display" : "inline"} ${options.throwOnError === false ? "" : "throws"}\n${latex}`,
  FORMULAS_KEPT,
);
