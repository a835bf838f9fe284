// The outline of a note: its headings with their levels, plain texts and the ids they carry in
// the rendered note.
import type { OutlineEntry } from "../stores/documentStore";
import type { HeadingsEnv, ParsedHeading } from "./headingIds";
import { sharedMarkdownIt } from "./markdownIt";
import { headingSlug } from "./slug";

export type { OutlineEntry };

// Inline markup removed from a heading's source, in this order.
const MARKUP: [RegExp, string][] = [
  [/!\[([^\]]*)\]\([^)]*\)/g, "$1"],
  [/\[\[([^\]|]+?)\s*\|\s*([^\]]+?)\s*\]\]\([^)]*\)/g, "$2"],
  [/\[\[([^\]|]+?)\]\]\([^)]*\)/g, "$1"],
  [/\[\[([^\]|]+?)\s*\|\s*([^\]]+?)\s*\]\]/g, "$2"],
  [/\[\[([^\]|]+?)\]\]/g, "$1"],
  [/\[([^\]]*)\]\([^)]*\)/g, "$1"],
  [/\*\*(.+?)\*\*/g, "$1"],
  [/__(.+?)__/g, "$1"],
  [/\*([^*_]+)\*/g, "$1"],
  [/_([^*_]+)_/g, "$1"],
  [/~~(.+?)~~/g, "$1"],
  [/`([^`]+)`/g, "$1"],
  [/\s+/g, " "],
];

/** A heading's inline source as plain text: images give their alt text, links their text. */
export function plainHeadingText(source: string): string {
  return MARKUP.reduce((text, [pattern, replacement]) => text.replace(pattern, replacement), source).trim();
}

// The headings of the note rendered last: the rendered view asks for the outline of the note it
// has just rendered.
let lastRendered: { markdown: string; headings: readonly ParsedHeading[] } | null = null;

/** Keeps the headings that rendering `markdown` parsed, for `extractOutline` of the same text. */
export function keepRenderedHeadings(markdown: string, headings: readonly ParsedHeading[]): void {
  lastRendered = { markdown, headings };
}

function outlineOf(headings: readonly ParsedHeading[]): OutlineEntry[] {
  return headings.map(({ tag, source, id }) => {
    const level = Number(tag.slice(1));
    return { level: level >= 1 && level <= 6 ? level : 1, text: plainHeadingText(source), slug: id };
  });
}

/**
 * The outline of `markdown` when it is the text rendered last, taken from that rendering's parse
 * at little cost; nothing otherwise.
 */
export function renderedOutline(markdown: string): OutlineEntry[] | undefined {
  return lastRendered?.markdown === markdown ? outlineOf(lastRendered.headings) : undefined;
}

/**
 * The headings of `markdown` in order. Each slug is the id the heading carries in the rendered
 * note: repeats are numbered ("intro", "intro-1"). The front matter is the caller's to remove.
 * Unless the text was rendered last, this parses it whole: a long note takes a long while.
 */
export function extractOutline(markdown: string): OutlineEntry[] {
  const rendered = renderedOutline(markdown);
  if (rendered) return rendered;
  const env: HeadingsEnv = {};
  sharedMarkdownIt().parse(markdown, env);
  return outlineOf(env.headings ?? []);
}

/**
 * The outline entry a heading id points at: the entry whose slug is the id in lower case, else
 * the first whose text has that slug; nothing for an empty id.
 */
export function findOutlineEntry(outline: readonly OutlineEntry[], id: string): OutlineEntry | undefined {
  if (id === "") return undefined;
  const wanted = id.toLowerCase();
  return outline.find((entry) => entry.slug === wanted) ?? outline.find((entry) => headingSlug(entry.text) === wanted);
}
