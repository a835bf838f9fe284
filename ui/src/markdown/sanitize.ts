// The sanitiser between rendered Markdown and the page: notes may hold raw HTML, and nothing in
// them may run script or reach the command bridge.
import DOMPurify, { type Config, type DOMPurify as Purifier } from "dompurify";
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
// the attribute check below judges by exactly the rules the whole-document pass applies. It is
// made when first needed: the outline's worker loads the Markdown rules to parse notes, never
// renders, and has no window to make it with.
let purifier: Purifier | null = null;

function configuredPurifier(): Purifier {
  if (purifier === null) {
    purifier = DOMPurify(window);
    purifier.setConfig(RENDERED_MARKDOWN);
  }
  return purifier;
}

/** The HTML with every script, event handler, frame, plug-in, form and unsafe URL removed. */
export function sanitizeRenderedHtml(html: string): string {
  return configuredPurifier().sanitize(html);
}

function checkedAttributeValue(tag: string, name: string, value: string): string | null {
  const trimmed = value.trim();
  return configuredPurifier().isValidAttribute(tag, name, trimmed) ? trimmed : null;
}

function attributeHtml(name: string, kept: string | null): string {
  return kept === null ? "" : ` ${name}="${escapeHtml(kept)}"`;
}

// Enough for the distinct values of one attribute in a long note (link addresses, classes, languages).
const VALUES_KEPT = 20000;

// The HTML each value gives, by tag and attribute name. A note renders tens of thousands of
// attributes, and looking up the tag, the name and the value in turn costs a fraction of building
// one key of all three for each; the tags and names are the few that the renderers write.
const keptHtmlByTag = new Map<string, Map<string, (value: string) => string>>();

function keptAttributeHtml(tag: string, name: string): (value: string) => string {
  let byName = keptHtmlByTag.get(tag);
  if (byName === undefined) keptHtmlByTag.set(tag, (byName = new Map()));
  let htmlOf = byName.get(name);
  if (htmlOf === undefined) {
    htmlOf = memoize((value: string) => attributeHtml(name, checkedAttributeValue(tag, name, value)), (value) => value, VALUES_KEPT);
    byName.set(name, htmlOf);
  }
  return htmlOf;
}

/**
 * ` name="value"` escaped for a double-quoted attribute, with the value as a `tag` element keeps
 * it when its HTML passes `sanitizeRenderedHtml` (trimmed), or "" when the sanitiser would remove
 * the attribute (a script address, an id that would shadow a document property, a value that
 * breaks out of markup...). `name` must be lower case.
 */
export function sanitizedAttributeHtml(tag: string, name: string, value: string): string {
  // Whether an id or a name would shadow a document property changes with the page; every other
  // verdict depends on the configuration alone and is kept.
  if (name === "id" || name === "name") return attributeHtml(name, checkedAttributeValue(tag, name, value));
  return keptAttributeHtml(tag, name)(value);
}
