// Access to markdown-it's rule chains for replacing a rule with one that calls it.
import type { Ruler } from "markdown-it";

/** The rule `name` of `ruler`: its function and the chains it also ends. Throws when there is none. */
export function ruleNamed<Args extends unknown[], Result>(ruler: Ruler<Args, Result>, name: string): { fn: (...args: Args) => Result; alt: string[] } {
  const rule = ruler.__rules__.find((candidate) => candidate.name === name);
  if (!rule) throw new Error(`markdown-it has no rule ${name}`);
  return { fn: rule.fn, alt: [...rule.alt] };
}
