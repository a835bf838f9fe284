// Carries an edit in a table read from a pipe table over to its source cell by cell.
// The serializer writes a table as a pipe table only while each cell holds one paragraph; a cell
// that holds more (a source cell "a<p/>b" reads as two paragraphs) makes it write the whole table
// as HTML. Aligned with its pipe source, that writing shares little more than the cells' text, and
// once the source's padding or size pushes the difference past what the character comparison may
// spend, the two align as one differing stretch and the edit took the whole table with it. Here
// each cell is aligned with its own stretch of the source instead: only the cells the edit changed
// are rewritten, each by carryEdit on the serializer's writing of that cell alone, and the rows'
// pipes, padding and delimiter row are never touched. A cell's paragraphs are written one after
// another with a line break between them (which aligns with the tag that splits them in the
// source); a paragraph the edit adds to a cell is written there as "<p/>", so the row stays on
// its line, and a bar it adds is escaped, so the row keeps its cells. A row the edit adds is
// written as a row of bars after the row before it, a row it removes goes with its line. An edit
// that adds or removes columns, or a source that is not a plain pipe table of the table's shape,
// is left to the writing of the whole block.
import type { Node as ProseNode } from "@tiptap/pm/model";
import { Alignment, carryEdit } from "./carryEdit";
import { withTagsMasked } from "./shownText";

/** A cell's text in the source, as [from, to) without the white space around it. */
type CellRange = [number, number];

// Bars inside a wiki link do not split a row (see the table rule's reading of wiki links).
const WIKI_LINK = /\[\[[^[\]\r\n]*\]\]/g;
const PARAGRAPH_BREAK = "\n";
const ADDED_PARAGRAPH = "<p/>";

/** Text the edit put in a cell, as the row keeps it: its bars escaped, its paragraphs on the row's line. */
const inCell = (text: string) => text.replace(/(?<!\\)\|/g, "\\|").split(PARAGRAPH_BREAK).join(ADDED_PARAGRAPH);

const isSpace = (char: string) => /\s/.test(char);

/** The cells of the row on `source`'s line [start, end), split as the table rule splits it. */
function rowCells(source: string, start: number, end: number): CellRange[] {
  while (start < end && isSpace(source[start])) start++;
  while (end > start && isSpace(source[end - 1])) end--;
  const line = source.slice(start, end);
  const hidden = line.replace(WIKI_LINK, (link) => link.replace(/\|/g, " "));
  const segments: CellRange[] = [];
  let segmentStart = 0;
  for (let at = 0; at <= hidden.length; at++) {
    if (at < hidden.length && (hidden[at] !== "|" || hidden[at - 1] === "\\")) continue;
    segments.push([segmentStart, at]);
    segmentStart = at + 1;
  }
  if (segments.length > 0 && segments[0][1] === segments[0][0]) segments.shift();
  const last = segments[segments.length - 1];
  if (last && last[1] === last[0]) segments.pop();
  return segments.map(([from, to]) => {
    while (from < to && isSpace(line[from])) from++;
    while (to > from && isSpace(line[to - 1])) to--;
    return [start + from, start + to];
  });
}

/** A row's line of the source, as [start, end) without its line break (the header's with the delimiter row), and its cells. */
interface SourceRow {
  start: number;
  end: number;
  cells: CellRange[];
}

/** The rows of the pipe table `source` (its delimiter row left out), or null when it is not one. */
function pipeTableRows(source: string): SourceRow[] | null {
  const rows: SourceRow[] = [];
  let start = 0;
  for (let line = 0; start <= source.length; line++) {
    const found = source.indexOf("\n", start);
    const end = found < 0 ? source.length : found;
    if (line !== 1) rows.push({ start, end, cells: rowCells(source, start, end) });
    else if (!/^[\s|:-]*-[\s|:-]*$/.test(source.slice(start, end))) return null;
    else rows[0].end = end;
    start = end + 1;
  }
  return rows.length >= 1 ? rows : null;
}

/** The serializer's writing of a cell's paragraphs, or null when the cell holds another kind of block. */
function cellWriting(cell: ProseNode, blockText: (node: ProseNode) => string): string | null {
  const { schema } = cell.type;
  const texts: string[] = [];
  let plain = true;
  cell.forEach((block) => {
    if (block.type.name !== "paragraph") {
      plain = false;
      return;
    }
    // A table of one header cell is written as "| text |" with the cell's own escapes and breaks.
    const table = schema.nodes.table.create(null, schema.nodes.tableRow.create(null, schema.nodes.tableHeader.create(null, block)));
    const row = blockText(table).split("\n", 1)[0];
    texts.push(row.replace(/^\| ?/, "").replace(/ ?\|$/, ""));
  });
  return plain ? texts.join(PARAGRAPH_BREAK) : null;
}

/** Whether every row of `a` and `b` has `columns` cells. */
function allRowsOf(columns: number, a: ProseNode, b: ProseNode): boolean {
  for (const table of [a, b]) for (let row = 0; row < table.childCount; row++) if (table.child(row).childCount !== columns) return false;
  return true;
}

/**
 * The rows of `before` and `after` paired in order, -1 standing for a row the other lacks: the
 * rows both start and end with unchanged paired as they are, those between side by side, and of
 * those between the rows left over removed or added after them.
 */
function pairRows(before: ProseNode, after: ProseNode): [number, number][] {
  const same = (a: number, b: number) => before.child(a) === after.child(b) || before.child(a).eq(after.child(b));
  const shorter = Math.min(before.childCount, after.childCount);
  let head = 0;
  while (head < shorter && same(head, head)) head++;
  let tail = 0;
  while (tail < shorter - head && same(before.childCount - 1 - tail, after.childCount - 1 - tail)) tail++;
  const pairs: [number, number][] = [];
  for (let row = 0; row < Math.max(before.childCount, after.childCount) - tail; row++) {
    pairs.push([row < before.childCount - tail ? row : -1, row < after.childCount - tail ? row : -1]);
  }
  for (let row = tail; row > 0; row--) pairs.push([before.childCount - row, after.childCount - row]);
  return pairs;
}

/** A row the edit added, written as the rows of a pipe table are: its cells' text between bars. */
function addedRow(row: ProseNode, blockText: (node: ProseNode) => string): string | null {
  const cells: (string | null)[] = [];
  row.forEach((cell) => void cells.push(cellWriting(cell, blockText)));
  return cells.every((cell) => cell !== null) ? `| ${cells.map(inCell).join(" | ")} |` : null;
}

/** The source of one row with the edit that turned `before` into `after` carried over cell by cell. */
function carriedRow(row: SourceRow, before: ProseNode, after: ProseNode, source: string, copy: (from: number, to: number) => string, blockText: (node: ProseNode) => string): string | null {
  const parts: string[] = [];
  let copied = row.start;
  for (let column = 0; column < before.childCount; column++) {
    const cellBefore = before.child(column);
    const cellAfter = after.child(column);
    if (cellBefore === cellAfter || cellBefore.eq(cellAfter)) continue;
    const range = row.cells[column];
    const writingBefore = cellWriting(cellBefore, blockText);
    const writingAfter = cellWriting(cellAfter, blockText);
    if (!range || writingBefore === null || writingAfter === null) return null;
    const [from, to] = range;
    const cellSource = source.slice(from, to);
    const alignment = Alignment.of(writingBefore, withTagsMasked(cellSource));
    parts.push(copy(copied, from));
    parts.push(carryEdit(writingBefore, writingAfter, alignment, (start, end) => copy(from + start, from + end), cellSource, "\n", inCell));
    copied = to;
  }
  parts.push(copy(copied, row.end));
  return parts.join("");
}

/**
 * `source` (a pipe table, line breaks as "\n") with the edit that turned the table `before` read
 * from it into `after` carried over row by row and cell by cell, or null when the edit or the
 * source does not allow it. `copy` as for carryEdit; added rows go on lines of their own, broken
 * with `lineBreak`; `blockText` is the serializer's writing of a top-level block.
 */
export function carryTableEdit(
  before: ProseNode,
  after: ProseNode,
  source: string,
  copy: (from: number, to: number) => string,
  lineBreak: string,
  blockText: (node: ProseNode) => string,
): string | null {
  if (before.type.name !== "table" || after.type !== before.type || !allRowsOf(before.firstChild?.childCount ?? 0, before, after)) return null;
  const rows = pipeTableRows(source);
  if (!rows || rows.length !== before.childCount || after.childCount === 0) return null;
  const parts: string[] = [];
  let copied = 0;
  // Where the last row kept or removed ends: a row added next goes after it.
  let lastEnd = 0;
  for (const [old, now] of pairRows(before, after)) {
    if (old >= 0 && now >= 0) {
      const row = rows[old];
      const carried = before.child(old) === after.child(now) ? copy(row.start, row.end) : carriedRow(row, before.child(old), after.child(now), source, copy, blockText);
      if (carried === null) return null;
      parts.push(copy(copied, row.start), carried);
      copied = lastEnd = row.end;
    } else if (old >= 0) {
      if (old === 0) return null;
      parts.push(copy(copied, rows[old].start - 1));
      copied = lastEnd = rows[old].end;
    } else {
      const added = addedRow(after.child(now), blockText);
      if (added === null) return null;
      parts.push(copy(copied, lastEnd), lineBreak, added);
      copied = lastEnd;
    }
  }
  parts.push(copy(copied, source.length));
  return parts.join("");
}
