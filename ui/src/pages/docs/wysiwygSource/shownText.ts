// Carries an edit in blocks read from raw HTML over to their source by the text the blocks show.
// The serializer writes such blocks as Markdown (or as the editor's own HTML), which has little in
// common with the source: aligned with it, a typed character found no place in a long table and
// the whole block was written anew, and a word of the text found its twin in an attribute. The
// text a block shows is its source's text with the tags left out, white space collapsed and
// entities read, so the two align in one walk over the source, whatever its size, and a tag never
// takes part of the text. Only an edit that changes text alone goes this way (typed, deleted or
// pasted within text blocks, the blocks and the marks of the text kept as they were); any other
// edit, or a source that does not read as the text shown (Markdown around the HTML), is left to
// the serializer's writing (see carryEdit).
import type { Node as ProseNode } from "@tiptap/pm/model";
import { Alignment, carryEdit } from "./carryEdit";
import { appendRun, diffRuns, type Run } from "./textDiff";

/** What stand for a leaf (a line break, an image) and for the end of a text block in the text shown. */
const LEAF = "\uFFFC";
const BLOCK_END = "\u2029";

/** What blocks show: their text, their nodes other than text with their attributes, each character's marks. */
interface Shown {
  /** The text nodes' text; a leaf reads LEAF and the end of a text block BLOCK_END. */
  text: string;
  structure: string;
  marks: string[];
}

function shownOf(nodes: readonly ProseNode[]): Shown {
  const text: string[] = [];
  const structure: string[] = [];
  const marks: string[] = [];
  const visit = (node: ProseNode) => {
    if (node.isText) {
      const value = node.text ?? "";
      const key = node.marks.map((mark) => mark.type.name + JSON.stringify(mark.attrs)).join(" ");
      text.push(value);
      for (let at = 0; at < value.length; at++) marks.push(key);
      return;
    }
    structure.push(`<${node.type.name}${JSON.stringify(node.attrs)}`);
    node.forEach(visit);
    structure.push(">");
    if (node.isLeaf || node.isTextblock) {
      text.push(node.isLeaf ? LEAF : BLOCK_END);
      marks.push("");
    }
  };
  nodes.forEach(visit);
  return { text: text.join(""), structure: structure.join(""), marks };
}

/** Whether `edit` (the runs from `before`'s text to `after`'s) changed text alone. */
function changesTextAlone(before: Shown, after: Shown, edit: readonly Run[]): boolean {
  if (before.structure !== after.structure) return false;
  let a = 0;
  let b = 0;
  for (const run of edit) {
    if (run.same) {
      for (let at = 0; at < run.a; at++) if (before.marks[a + at] !== after.marks[b + at]) return false;
    }
    a += run.a;
    b += run.b;
  }
  return true;
}

const TAG = /<!--[\s\S]*?-->|<\/?[A-Za-z][^<>]*>/y;
const ENTITY = /&(?:#\d+|#x[\da-f]+|[a-z][a-z\d]*);/iy;
const SPACES = /[ \t\n\r\f]*/y;
const HAS_TAG = /<[A-Za-z/!]/;
const VOID_TAG = /^<(?:area|br|embed|hr|img|input|source|wbr)\b/i;
const CLOSING_TAG = /<\/[A-Za-z][^<>]*>/y;

const TAGS = new RegExp(TAG.source, "g");

/**
 * `source` with its tags' characters as characters no writing holds: aligned with the
 * serializer's writing, a link's text then never finds its twin in an attribute (an address
 * ending in "#Support" before the text "Support").
 */
export function withTagsMasked(source: string): string {
  return HAS_TAG.test(source) ? source.replace(TAGS, (tag) => "\u0000".repeat(tag.length)) : source;
}

let entityReader: HTMLTextAreaElement | null = null;

/** The text of one entity (`entity` matched ENTITY: no tag can come of it), as the browser reads it. */
function decodeEntity(entity: string): string {
  entityReader ??= document.createElement("textarea");
  entityReader.innerHTML = entity;
  return entityReader.value;
}

/** The length of what `pattern` (sticky) matches in `text` at `at`. */
function matchedAt(pattern: RegExp, text: string, at: number): number {
  pattern.lastIndex = at;
  return pattern.exec(text)?.[0].length ?? 0;
}

/**
 * Where the source of a leaf that starts at `at` ends: past the tags and white space before its
 * element, the element, and the closing tags right after it (an image's link); -1 when text comes first.
 */
function leafEnd(source: string, at: number): number {
  let end = at + matchedAt(SPACES, source, at);
  for (let tag = matchedAt(TAG, source, end); tag > 0; tag = matchedAt(TAG, source, end)) {
    const isElement = VOID_TAG.test(source.slice(end, end + tag + 1));
    end += tag;
    if (isElement) {
      for (let closing = matchedAt(CLOSING_TAG, source, end); closing > 0; closing = matchedAt(CLOSING_TAG, source, end)) end += closing;
      return end;
    }
    end += matchedAt(SPACES, source, end);
  }
  return -1;
}

/**
 * Runs aligning the text shown (a) with the source (b): its characters with the source's own,
 * tags, white space the text lacks or has collapsed, and entities as differing runs, each leaf as
 * a differing run of its own with its element's source. Null when the source does not read as
 * that text.
 */
export function alignShown(shown: string, source: string): Run[] | null {
  const runs: Run[] = [];
  // After a leaf, a differing run starts anew: text typed after a leaf goes after its element.
  let sealed = false;
  const add = (same: boolean, a: number, b: number) => {
    if (sealed && a + b > 0) runs.push({ same, a, b });
    else appendRun(runs, same, a, b);
    sealed &&= a + b === 0;
  };
  let a = 0;
  let b = 0;
  while (a < shown.length || b < source.length) {
    if (shown[a] === LEAF) {
      const end = leafEnd(source, b);
      if (end < 0) return null;
      add(false, 1, end - b);
      sealed = true;
      a++;
      b = end;
      continue;
    }
    // A block's end goes with the tags around it: text typed at the start of the next block goes after them.
    if (shown[a] === BLOCK_END) {
      add(false, 1, 0);
      a++;
      continue;
    }
    const tag = source[b] === "<" ? matchedAt(TAG, source, b) : 0;
    if (tag > 0) {
      add(false, 0, tag);
      b += tag;
      continue;
    }
    const entity = source[b] === "&" ? matchedAt(ENTITY, source, b) : 0;
    if (entity > 0) {
      const decoded = decodeEntity(source.slice(b, b + entity));
      if (!shown.startsWith(decoded, a)) return null;
      add(false, decoded.length, entity);
      a += decoded.length;
      b += entity;
      continue;
    }
    const spacesA = matchedAt(SPACES, shown, a);
    const spacesB = matchedAt(SPACES, source, b);
    if (spacesA > 0 || spacesB > 0) {
      add(shown.slice(a, a + spacesA) === source.slice(b, b + spacesB), spacesA, spacesB);
      a += spacesA;
      b += spacesB;
      continue;
    }
    if (a >= shown.length || shown[a] !== source[b]) return null;
    add(true, 1, 1);
    a++;
    b++;
  }
  return runs;
}

/** Text as raw HTML writes it: a typed "<" or "&" stays a character, never starts a tag or an entity. */
const escapeHtml = (text: string) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;");

/**
 * `source` (line breaks as "\n", holding raw HTML) with the edit that turned the blocks `before`
 * read from it into `after` carried over by their text, or null when the edit or the source does
 * not allow it. `copy` and `lineBreak` as for carryEdit.
 */
export function carryShownEdit(
  before: readonly ProseNode[],
  after: readonly ProseNode[],
  source: string,
  copy: (from: number, to: number) => string,
  lineBreak: string,
): string | null {
  if (!HAS_TAG.test(source)) return null;
  const shownBefore = shownOf(before);
  const shownAfter = shownOf(after);
  if (!changesTextAlone(shownBefore, shownAfter, diffRuns(shownBefore.text, shownAfter.text))) return null;
  const runs = alignShown(shownBefore.text, source);
  return runs && carryEdit(shownBefore.text, shownAfter.text, new Alignment(runs), copy, source, lineBreak, escapeHtml);
}
