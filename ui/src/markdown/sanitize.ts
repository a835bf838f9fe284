// The sanitiser between rendered Markdown and the page: notes may hold raw HTML, and nothing in
// them may run script, reach the command bridge, style or name anything outside the note (see
// contentAttributes.ts), or fetch an address through CSS. AI answers are held to more: they load
// nothing at all when shown.
import DOMPurify, { type Config, type DOMPurify as Purifier, type UponSanitizeAttributeHookEvent } from "dompurify";
import { contentAttributeValue } from "./contentAttributes";
import { escapeHtml } from "./escapeHtml";
import { memoize } from "./memoize";
import type { NoteImageBase } from "./noteImages";
import { drawInlineSvgsAsPictures, drawNoteImageElement } from "./rawHtmlImages";

const SVG_NAMESPACE = "http://www.w3.org/2000/svg";

const FORBIDDEN_TAGS = ["script", "iframe", "object", "embed", "form", "style"];
// `background` is an image address in CSS's place (tables, cells); event handlers beyond these
// fall to the sanitiser's own rules.
const FORBIDDEN_ATTRIBUTES = ["onerror", "onload", "onclick", "onmouseover", "formaction", "background"];

const RENDERED_MARKDOWN: Config = {
  USE_PROFILES: { html: true, svg: true, svgFilters: true, mathMl: true },
  ADD_ATTR: ["target", "rel", "id", "align", "colspan", "rowspan", "start"],
  FORBID_TAGS: FORBIDDEN_TAGS,
  FORBID_ATTR: FORBIDDEN_ATTRIBUTES,
  ALLOW_DATA_ATTR: true,
};

// An answer's text may have been steered by a prompt hidden in a note: an address it makes the
// page load could carry the note's text away. Every element and attribute that loads something
// when shown goes (answer.ts has turned images into links before).
const AI_ANSWER: Config = {
  ...RENDERED_MARKDOWN,
  FORBID_TAGS: [...FORBIDDEN_TAGS, "img", "image", "feimage", "video", "audio", "source", "picture", "track"],
  FORBID_ATTR: [...FORBIDDEN_ATTRIBUTES, "src", "srcset", "poster"],
};

function keepContentAttribute(node: Element, event: UponSanitizeAttributeHookEvent): void {
  const kept = contentAttributeValue(node.nodeName.toLowerCase(), event.attrName, event.attrValue, node.namespaceURI === SVG_NAMESPACE);
  if (kept === null) event.keepAttr = false;
  else event.attrValue = kept;
}

// The note whose HTML is being sanitised, while it is; its pictures are drawn as its Markdown
// pictures are (rawHtmlImages.ts).
let noteImages: { base: NoteImageBase | undefined } | null = null;

function drawNoteImage(node: Element): void {
  if (noteImages === null) return;
  if (node.localName === "source") node.removeAttribute("srcset");
  if (node.localName !== "img") return;
  const standIn = drawNoteImageElement(node, noteImages.base);
  if (standIn !== null) node.replaceWith(standIn);
}

function configured(config: Config): Purifier {
  const made = DOMPurify(window);
  made.setConfig(config);
  made.addHook("uponSanitizeAttribute", keepContentAttribute);
  made.addHook("afterSanitizeAttributes", drawNoteImage);
  return made;
}

// Instances of our own, so that fixing their configuration affects no other user of DOMPurify and
// the attribute check below judges by exactly the rules the whole-document pass applies. They are
// made when first needed: the outline's worker loads the Markdown rules to parse notes, never
// renders, and has no window to make them with.
let purifier: Purifier | null = null;
let answerPurifier: Purifier | null = null;

function configuredPurifier(): Purifier {
  purifier ??= configured(RENDERED_MARKDOWN);
  return purifier;
}

/** The HTML with every script, event handler, frame, plug-in, form and unsafe URL removed. */
export function sanitizeRenderedHtml(html: string): string {
  return configuredPurifier().sanitize(html);
}

/**
 * A note's HTML as `sanitizeRenderedHtml` leaves it, its pictures drawn as its Markdown pictures
 * are: `<img>` addresses resolved against `imageBase` (see noteImageSource), and an `<svg>` drawn
 * as a picture of itself, through the same check as an SVG file.
 */
export function sanitizeNoteHtml(html: string, imageBase: NoteImageBase | undefined): string {
  noteImages = { base: imageBase };
  let sanitized: string;
  try {
    sanitized = configuredPurifier().sanitize(html);
  } finally {
    noteImages = null;
  }
  if (!/<svg/i.test(sanitized)) return sanitized;
  const holder = document.createElement("template");
  holder.innerHTML = sanitized;
  drawInlineSvgsAsPictures(holder.content);
  return holder.innerHTML;
}

/** An AI answer's HTML as `sanitizeRenderedHtml` leaves it, without anything that loads an address. */
export function sanitizeAnswerHtml(html: string): string {
  answerPurifier ??= configured(AI_ANSWER);
  return answerPurifier.sanitize(html);
}

// The value as the whole-document pass keeps it on an element of markdown-it's (HTML, never SVG).
function checkedAttributeValue(tag: string, name: string, value: string): string | null {
  const content = contentAttributeValue(tag, name, value.trim(), false);
  if (content === null) return null;
  const trimmed = content.trim();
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
 * it when its HTML passes `sanitizeRenderedHtml` (trimmed; an id prefixed, a style filtered), or ""
 * when the sanitiser would remove the attribute (a script address, a value that breaks out of
 * markup...). `name` must be lower case.
 */
export function sanitizedAttributeHtml(tag: string, name: string, value: string): string {
  // Whether an id or a name would shadow a document property changes with the page; every other
  // verdict depends on the configuration alone and is kept.
  if (name === "id" || name === "name") return attributeHtml(name, checkedAttributeValue(tag, name, value));
  return keptAttributeHtml(tag, name)(value);
}
