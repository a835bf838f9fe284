// Attribute values of rendered content (a note, an AI answer) as the page may take them. Content
// names only its own elements: every id and name it gives is prefixed, so that no element of a
// note can be found by the id or name of one of the program's, and what refers to an id inside
// the content (`url(#…)`, an SVG `href="#…"`) is prefixed alike. Its styles are filtered to the
// harmless ones, and an attribute that would fetch an address through CSS is dropped.
import { harmlessStyle } from "./contentStyle";

/** The prefix of every id and name that rendered content carries. */
export const CONTENT_ID_PREFIX = "user-content-";

/**
 * The id that `id`, written in content, carries in the page. An id that has the prefix already
 * keeps it as it is, so that HTML passing the sanitiser twice (a note's rendered attributes, then
 * the whole note) names the same element.
 */
export const contentId = (id: string) => (id.startsWith(CONTENT_ID_PREFIX) ? id : CONTENT_ID_PREFIX + id);

// SVG presentation attributes that take a paint server, filter, mask, clip path or marker by url().
const URL_ATTRIBUTES = new Set(["fill", "stroke", "filter", "mask", "clip-path", "marker-start", "marker-mid", "marker-end"]);
const FRAGMENT_REFERENCE = /^url\(\s*(["']?)#([^"')\s]+)\1\s*\)$/i;
// SVG elements whose href loads or reuses something; only a reference into the content stays.
const LINK_NAMES = new Set(["href", "xlink:href"]);

function fragmentReference(value: string): string | null {
  const matched = FRAGMENT_REFERENCE.exec(value.trim());
  return matched ? `url(#${contentId(matched[2])})` : null;
}

/**
 * What the attribute `name` (lower case) of a `tag` element keeps of `value`: the value the page
 * gets, or null when the attribute must go. `svg` says whether the element is an SVG element
 * (its `href` is a reference, not a link). Only the rules above are applied: the sanitiser's own
 * checks (script addresses, event handlers...) come after.
 */
export function contentAttributeValue(tag: string, name: string, value: string, svg: boolean): string | null {
  if (name === "id" || name === "name") return value === "" ? value : contentId(value);
  if (name === "style") {
    const kept = harmlessStyle(value);
    return kept === "" ? null : kept;
  }
  if (URL_ATTRIBUTES.has(name) && /url\s*\(/i.test(value)) return fragmentReference(value);
  if (svg && tag !== "a" && LINK_NAMES.has(name)) {
    const trimmed = value.trim();
    return trimmed.startsWith("#") && trimmed.length > 1 ? `#${contentId(trimmed.slice(1))}` : null;
  }
  return value;
}
