// A note rendered in slices: runs of its top-level blocks, cut where nothing around the cut
// depends on what lies across it. The rendered view puts a long note into the page a slice at a
// time (see slicedNoteView.ts), because the engine's styling and layout of a whole 1 MB note take
// many seconds, while its parse and render take a fraction of one.
//
// The note is parsed whole, once, so references, heading ids and the outline are those of the
// whole note; each slice is rendered from its own run of the parsed tokens with the same
// environment. Joined, the slices' HTML is the note's HTML: markdown-it's renderer looks past a
// token only inside a block, and a slice begins and ends between top-level blocks. A note that
// holds raw HTML is sanitised slice by slice, and is cut only where its raw HTML has closed every
// element it opened, so that no element spans two slices.
import type { Token } from "markdown-it";
import { sharedMarkdownIt } from "./markdownIt";
import type { NoteImageBase, NoteImagesEnv } from "./noteImages";
import { keepRenderedHeadings } from "./outline";
import type { RenderEnv } from "./safeOutput";
import { sanitizeNoteHtml } from "./sanitize";

/**
 * How long a slice is, in rows (a source line counts a row for every 80 characters it holds, at
 * least one): it ends before a heading once it has `minRows`, before any block once it has `maxRows`.
 */
export interface SliceLimits {
  minRows: number;
  maxRows: number;
}

// A slice of about one to three screens: small enough that the engine styles and lays it out
// between two frames, large enough that a 1 MB note makes a few hundred.
export const SLICE_LIMITS: SliceLimits = { minRows: 60, maxRows: 240 };

// About the characters of a line of text as the rendered view shows it.
const ROW_CHARACTERS = 80;

export interface NoteSlice {
  /** The rows (see SliceLimits) of the source lines it spans, blank lines after it included; its height is estimated from them. */
  readonly rows: number;
  /** The ids its headings carry, without the content prefix (outline slugs). */
  readonly headingIds: readonly string[];
  /** Its HTML as the sanitiser leaves it; rendered on the first call, then kept. */
  html(): string;
}

/** A top-level block: the tokens [start, end) and what decides whether a slice may end after it. */
interface Block {
  start: number;
  end: number;
  firstLine: number | null;
  heading: boolean;
  /** A heading or a rule: the typography styles the block after it by it. */
  styledWithNext: boolean;
  /** Raw HTML elements left open after the block. */
  openElements: number;
}

const VOID_ELEMENTS = new Set(["area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source", "track", "wbr"]);
const COMMENT = /<!--[\s\S]*?-->/g;
const TAG = /<(\/?)([A-Za-z][\w:-]*)(?:[^>"']|"[^"]*"|'[^']*')*?(\/?)>/g;

/** How many elements raw HTML opens, less those it closes. */
function openedElements(html: string): number {
  let opened = 0;
  for (const [, closing, name, selfClosing] of html.replace(COMMENT, "").matchAll(TAG)) {
    if (closing) opened--;
    else if (!selfClosing && !VOID_ELEMENTS.has(name.toLowerCase())) opened++;
  }
  return opened;
}

function rawHtmlOf(tokens: readonly Token[], start: number, end: number): string {
  let html = "";
  for (let index = start; index < end; index++) {
    const token = tokens[index];
    if (token.type === "html_block") html += token.content;
    for (const child of token.children ?? []) if (child.type === "html_inline") html += child.content;
  }
  return html;
}

/** The note's top-level blocks: each begins with a token at level 0 that closes nothing. */
function topLevelBlocks(tokens: readonly Token[], holdsRawHtml: boolean): Block[] {
  const blocks: Block[] = [];
  let openElements = 0;
  for (let index = 0; index < tokens.length; index++) {
    const token = tokens[index];
    if (token.level !== 0 || token.nesting === -1) continue;
    const previous = blocks.at(-1);
    if (previous) previous.end = index;
    blocks.push({
      start: index,
      end: tokens.length,
      firstLine: token.map ? token.map[0] : null,
      heading: token.type === "heading_open",
      styledWithNext: token.type === "heading_open" || token.type === "hr",
      openElements: 0,
    });
  }
  if (holdsRawHtml) {
    for (const block of blocks) {
      openElements = Math.max(0, openElements + openedElements(rawHtmlOf(tokens, block.start, block.end)));
      block.openElements = openElements;
    }
  }
  return blocks;
}

/** The indices of the blocks that begin a slice, the first block's included; `rowsBefore` as `rowsBeforeLines` answers. */
function sliceStarts(blocks: readonly Block[], rowsBefore: readonly number[], limits: SliceLimits): number[] {
  const starts: number[] = [];
  let sliceLine = 0;
  for (let index = 0; index < blocks.length; index++) {
    const block = blocks[index];
    const line = block.firstLine ?? sliceLine;
    const previous = blocks[index - 1];
    const rows = rowsBefore[line] - rowsBefore[sliceLine];
    const mayCut = previous !== undefined && !previous.styledWithNext && previous.openElements === 0;
    if (index === 0 || (mayCut && (rows >= limits.maxRows || (block.heading && rows >= limits.minRows)))) {
      starts.push(index);
      sliceLine = index === 0 ? 0 : line;
    }
  }
  return starts;
}

/** For each line number of `text` and the one after its last line, the rows of the lines before it. */
function rowsBeforeLines(text: string): number[] {
  const rowsBefore = [0];
  let lineStart = 0;
  while (lineStart <= text.length) {
    const lineEnd = text.indexOf("\n", lineStart);
    const length = (lineEnd < 0 ? text.length : lineEnd) - lineStart;
    rowsBefore.push(rowsBefore[rowsBefore.length - 1] + Math.max(1, Math.ceil(length / ROW_CHARACTERS)));
    if (lineEnd < 0) break;
    lineStart = lineEnd + 1;
  }
  return rowsBefore;
}

/** The slices of `tokens`, the parse of `text` whose top-level blocks are `blocks`. */
function cutIntoSlices(tokens: Token[], env: RenderEnv & NoteImagesEnv, text: string, blocks: readonly Block[], limits: SliceLimits): NoteSlice[] {
  const md = sharedMarkdownIt();
  const holdsRawHtml = env.holdsRawHtml === true;
  const rowsBefore = rowsBeforeLines(text);
  const starts = sliceStarts(blocks, rowsBefore, limits);
  return starts.map((first, position) => {
    const last = (starts[position + 1] ?? blocks.length) - 1;
    const from = blocks[first].start;
    const to = blocks[last].end;
    const startLine = position === 0 ? 0 : (blocks[first].firstLine ?? 0);
    const nextStart = starts[position + 1];
    const lineCount = rowsBefore.length - 1;
    const sliceEnd = nextStart === undefined ? lineCount : (blocks[nextStart].firstLine ?? lineCount);
    const headingIds: string[] = [];
    for (let index = from; index < to; index++) {
      const id = tokens[index].type === "heading_open" ? tokens[index].attrGet("id") : null;
      if (id !== null) headingIds.push(String(id));
    }
    let html: string | null = null;
    return {
      rows: Math.max(1, rowsBefore[sliceEnd] - rowsBefore[startLine]),
      headingIds,
      html() {
        if (html === null) {
          const rendered = md.renderer.render(tokens.slice(from, to), md.options, env);
          html = holdsRawHtml ? sanitizeNoteHtml(rendered, env.imageBase) : rendered;
        }
        return html;
      },
    };
  });
}

function parsed(markdown: string, imageBase: NoteImageBase | undefined): { tokens: Token[]; env: RenderEnv & NoteImagesEnv } {
  const env: RenderEnv & NoteImagesEnv = { imageBase };
  return { tokens: sharedMarkdownIt().parse(markdown, env), env };
}

/**
 * `markdown` (front matter removed) parsed and cut into slices, in order; a note without blocks
 * gives none. Its headings are kept for `extractOutline` of the same text, as rendering it does.
 * With `imageBase` its images are drawn from its repository (see noteImages.ts).
 */
export function sliceNote(markdown: string, imageBase?: NoteImageBase, limits: SliceLimits = SLICE_LIMITS): NoteSlice[] {
  const { tokens, env } = parsed(markdown, imageBase);
  keepRenderedHeadings(markdown, env.headings ?? []);
  const blocks = topLevelBlocks(tokens, env.holdsRawHtml === true);
  return blocks.length === 0 ? [] : cutIntoSlices(tokens, env, markdown, blocks, limits);
}

// A long note's first screen is taken from about this many characters at its start.
const START_CHARACTERS = 16 * 1024;

/**
 * The first slices of a long note, parsed from its start alone (about 16 KB), to show before the
 * whole note is parsed: all but the last slice of the start, which what follows the start may
 * continue, and which the whole note's first slices are. They differ only where the start refers
 * to what follows (a link reference defined further down). Null for a note short enough to slice
 * whole at once, or whose start holds less than two slices.
 */
export function sliceNoteStart(markdown: string, imageBase?: NoteImageBase, limits: SliceLimits = SLICE_LIMITS): NoteSlice[] | null {
  const startEnd = markdown.length > 4 * START_CHARACTERS ? markdown.indexOf("\n", START_CHARACTERS) : -1;
  if (startEnd < 0) return null;
  const start = markdown.slice(0, startEnd + 1);
  const { tokens, env } = parsed(start, imageBase);
  const blocks = topLevelBlocks(tokens, env.holdsRawHtml === true);
  const slices = cutIntoSlices(tokens, env, start, blocks, limits);
  return slices.length < 2 ? null : slices.slice(0, -1);
}
