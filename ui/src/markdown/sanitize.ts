// The sanitiser between rendered Markdown and the page: notes may hold raw HTML, and nothing in
// them may run script or reach the command bridge.
import DOMPurify, { type Config } from "dompurify";
import { escapeHtml } from "./escapeHtml";
import { memoize } from "./memoize";

const RENDERED_MARKDOWN: Config = {
  USE_PROFILES: { html: true, svg: true, svgFilters: true, mathMl: true },
  ADD_ATTR: ["target", "rel", "id", "align", "colspan", "rowspan", "start"],
  FORBID_TAGS: ["script", "iframe", "object", "embed", "form"],
  FORBID_ATTR: ["onerror", "onload", "onclick", "onmouseover", "formaction"],
  ALLOW_DATA_ATTR: true,
};

// An instance of our own, so that fixing its configuration affects no other user of DOMPurify and
// the attribute check below judges by exactly the rules the whole-document pass applies.
const purifier = DOMPurify(window);
purifier.setConfig(RENDERED_MARKDOWN);

/** The HTML with every script, event handler, frame, plug-in, form and unsafe URL removed. */
export function sanitizeRenderedHtml(html: string): string {
  return purifier.sanitize(html);
}

/**
 * The value a `tag` element keeps for the attribute `name` when its HTML passes
 * `sanitizeRenderedHtml`: the value trimmed, or null when the sanitiser would remove the attribute
 * (a script address, an id that would shadow a document property, a value that breaks out of
 * markup...). `name` must be lower case.
 */
export function sanitizedAttributeValue(tag: string, name: string, value: string): string | null {
  // Whether an id or a name would shadow a document property changes with the page; every other
  // verdict depends on the configuration alone and is kept.
  return name === "id" || name === "name" ? checkedAttributeValue(tag, name, value) : keptAttributeValue(tag, name, value);
}

function checkedAttributeValue(tag: string, name: string, value: string): string | null {
  const trimmed = value.trim();
  return purifier.isValidAttribute(tag, name, trimmed) ? trimmed : null;
}

// Enough for the distinct attributes of a long note (link addresses, classes, languages).
const VERDICTS_KEPT = 20000;

const keptAttributeValue = memoize(checkedAttributeValue, (tag, name, value) => `${tag} ${name} ${value}`, VERDICTS_KEPT);

/** ` name="value"` escaped for a double-quoted attribute, or "" when the sanitiser would drop it. */
export function sanitizedAttributeHtml(tag: string, name: string, value: string): string {
  const kept = sanitizedAttributeValue(tag, name, value);
  return kept === null ? "" : ` ${name}="${escapeHtml(kept)}"`;
}
