// The outline of a note: its headings with their levels, plain texts and the ids they carry in
// the rendered note.
import type { OutlineEntry } from "../stores/documentStore";
import type { HeadingsEnv, ParsedHeading } from "./headingIds";
import { sharedMarkdownIt } from "./markdownIt";
import { headingSlug } from "./slug";

export type { OutlineEntry };

// The headings of the note rendered last: the rendered view asks for the outline of the note it
// has just rendered.
let lastRendered: { markdown: string; headings: readonly ParsedHeading[] } | null = null;

/** Keeps the headings that rendering `markdown` parsed, for `extractOutline` of the same text. */
export function keepRenderedHeadings(markdown: string, headings: readonly ParsedHeading[]): void {
  lastRendered = { markdown, headings };
}

function outlineOf(headings: readonly ParsedHeading[]): OutlineEntry[] {
  return headings.map(({ tag, text, id }) => {
    const level = Number(tag.slice(1));
    return { level: level >= 1 && level <= 6 ? level : 1, text, slug: id };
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
  return outlineOf(parsedHeadings(markdown));
}

function parsedHeadings(markdown: string): readonly ParsedHeading[] {
  if (lastRendered?.markdown === markdown) return lastRendered.headings;
  const env: HeadingsEnv = {};
  sharedMarkdownIt().parse(markdown, env);
  return env.headings ?? [];
}

/** Where a heading stands in its note: its place among the note's headings and its first line (from 0). */
export interface HeadingPlace {
  index: number;
  line: number;
  slug: string;
}

/**
 * The heading of `markdown` (front matter removed) that a link's fragment names, as
 * `findOutlineEntry` finds it; nothing for a fragment no heading answers. Every view of a note
 * finds the same heading this way, whatever it knows of the note's headings itself.
 */
export function locateHeading(markdown: string, fragment: string): HeadingPlace | undefined {
  const headings = parsedHeadings(markdown);
  const outline = outlineOf(headings);
  const entry = findOutlineEntry(outline, fragment);
  if (!entry) return undefined;
  const index = outline.indexOf(entry);
  return { index, line: headings[index].line, slug: entry.slug };
}

/**
 * The outline entry a link's fragment points at: the entry whose slug is the fragment in lower
 * case, else the one whose slug is the fragment's own slug (the fragment "Second heading" names
 * the heading "second-heading"), else the first whose text gives that slug; nothing for an empty
 * fragment.
 */
export function findOutlineEntry(outline: readonly OutlineEntry[], id: string): OutlineEntry | undefined {
  if (id === "") return undefined;
  const wanted = id.toLowerCase();
  const asText = headingSlug(id);
  return (
    outline.find((entry) => entry.slug === wanted) ??
    outline.find((entry) => entry.slug === asText) ??
    outline.find((entry) => headingSlug(entry.text) === asText)
  );
}
