// Loads a note's body into the WYSIWYG editor and keeps, for each top-level block, the source
// range it was read from. While the body is read, a markdown-it rule puts a cut mark before every
// top-level token (each token's line map gives its source lines); the marks come through the
// HTML into the document as nodes of their own, and are taken out again, so that the blocks
// between two marks are exactly those read from that token. Where marks cannot come through (inside
// raw HTML, where the browser moves or drops them) the stretches around them become one unit.
// One markdown-it pass and one DOM parse, as a plain load takes.
import { elementFromString, Node, type Editor } from "@tiptap/core";
import { DOMParser as ProseDOMParser, Fragment, type Node as ProseNode } from "@tiptap/pm/model";
import type { MarkdownIt, StateCore, Token } from "markdown-it";
import { usualLineBreak, type KeptSource, type SourceUnit } from "./keptSource";

const CUT_ATTRIBUTE = "data-source-cut";
const CUT_NODE = "sourceCut";

/** The load under way: the marks' key and each mark's source lines [first, end). */
interface Loading {
  key: string;
  lines: [number, number][];
}

let loading: Loading | null = null;

/** The mark index of a cut element of the load under way, else -1. */
function cutIndex(element: HTMLElement): number {
  const value = element.getAttribute(CUT_ATTRIBUTE) ?? "";
  if (!loading || !value.startsWith(`${loading.key}:`)) return -1;
  return Number(value.slice(loading.key.length + 1));
}

// Inside an HTML table the browser moves content out of place; no marks are put while one is open.
const TABLE_TAG = /<(\/?)table\b/gi;

function openedTables(html: string): number {
  let balance = 0;
  for (const match of html.matchAll(TABLE_TAG)) balance += match[1] ? -1 : 1;
  return balance;
}

/** Puts a cut mark before every top-level token, only while a note is being loaded. */
function sourceCuts(state: StateCore): void {
  const active = loading;
  if (!active) return;
  const tokens: Token[] = [];
  let openTables = 0;
  for (const token of state.tokens) {
    if (token.level === 0 && token.map) {
      if (token.nesting >= 0 && openTables === 0) {
        const cut = new state.Token("html_block", "", 0);
        cut.content = `<div ${CUT_ATTRIBUTE}="${active.key}:${active.lines.length}"></div>`;
        tokens.push(cut);
        active.lines.push([token.map[0], token.map[1]]);
      } else if (active.lines.length > 0) {
        const last = active.lines[active.lines.length - 1];
        last[1] = Math.max(last[1], token.map[1]);
      }
    }
    tokens.push(token);
    if (token.type === "html_block") openTables = Math.max(0, openTables + openedTables(token.content));
  }
  state.tokens = tokens;
}

const prepared = new WeakSet<MarkdownIt>();

/** The cut marks as document nodes: only at the top, only while loading, never written. */
export const SourceCut = Node.create({
  name: CUT_NODE,
  group: "block",
  atom: true,
  selectable: false,
  addAttributes() {
    return { index: { default: -1, rendered: false, parseHTML: (element: HTMLElement) => cutIndex(element) } };
  },
  parseHTML() {
    return [{ tag: `div[${CUT_ATTRIBUTE}]`, priority: 1000, context: "doc/|doc/paragraph/", getAttrs: (element: HTMLElement) => (cutIndex(element) >= 0 ? null : false) }];
  },
  renderHTML() {
    return ["div"];
  },
  addStorage() {
    return {
      markdown: {
        parse: {
          setup(markdownIt: MarkdownIt) {
            if (prepared.has(markdownIt)) return;
            prepared.add(markdownIt);
            markdownIt.core.ruler.push("source_cuts", sourceCuts);
          },
        },
      },
    };
  },
});

interface MarkdownParser {
  parse(markdown: string): string;
}

/** Offsets where each line of `text` starts and ends (before its break), read as markdown-it reads lines. */
function lineBounds(text: string): { starts: number[]; ends: number[] } {
  const starts = [0];
  const ends: number[] = [];
  const breaks = /\r\n?|\n/g;
  for (let match = breaks.exec(text); match; match = breaks.exec(text)) {
    ends.push(match.index);
    starts.push(match.index + match[0].length);
  }
  ends.push(text.length);
  return { starts, ends };
}

interface Region {
  index: number;
  nodes: ProseNode[];
}

/** The units of the loaded blocks, or null when the marks came through out of order. */
function unitsOf(body: string, lines: readonly [number, number][], regions: readonly Region[], leading: number): SourceUnit[] | null {
  if (leading > 0) return null;
  const { starts, ends } = lineBounds(body);
  const units: SourceUnit[] = [];
  let previousIndex = -1;
  for (let at = 0; at < regions.length; at++) {
    const region = regions[at];
    if (region.index <= previousIndex || region.index >= lines.length) return null;
    previousIndex = region.index;
    if (region.nodes.length === 0) continue;
    // A mark that did not come through joins its stretch to the one before it.
    const lastIndex = (regions[at + 1]?.index ?? lines.length) - 1;
    const first = lines[region.index][0];
    let end = 0;
    for (let index = region.index; index <= lastIndex; index++) end = Math.max(end, lines[index][1]);
    let last = Math.min(end, starts.length) - 1;
    while (last > first && body.slice(starts[last], ends[last]).trim() === "") last--;
    const unit = { nodes: region.nodes, from: starts[first], to: ends[last] };
    if (units.length > 0 && unit.from < units[units.length - 1].to) return null;
    units.push(unit);
  }
  return units;
}

/**
 * Loads `body` into `editor` as its whole document, outside the undo history and without an
 * update, and answers where each top-level block came from.
 */
export function loadBody(editor: Editor, body: string): KeptSource {
  const parser = (editor.storage as unknown as { markdown: { parser: MarkdownParser } }).markdown.parser;
  const active: Loading = { key: Math.random().toString(36).slice(2), lines: [] };
  let parsed: ProseNode;
  loading = active;
  try {
    const element = elementFromString(parser.parse(body));
    parsed = ProseDOMParser.fromSchema(editor.schema).parse(element, editor.options.parseOptions);
  } finally {
    loading = null;
  }
  const regions: Region[] = [];
  const blocks: ProseNode[] = [];
  let leading = 0;
  parsed.forEach((child) => {
    if (child.type.name === CUT_NODE) {
      regions.push({ index: child.attrs.index as number, nodes: [] });
    } else {
      blocks.push(child);
      if (regions.length > 0) regions[regions.length - 1].nodes.push(child);
      else leading++;
    }
  });
  const doc = parsed.type.createAndFill(null, Fragment.fromArray(blocks)) ?? parsed;
  editor.chain().setMeta("addToHistory", false).setContent(doc.content, { emitUpdate: false }).run();
  const lineBreak = usualLineBreak(body);
  const loaded = editor.state.doc;
  const same = loaded.childCount === blocks.length && blocks.every((block, at) => loaded.child(at) === block);
  const units = same ? unitsOf(body, active.lines, regions, leading) : null;
  if (units) return { body, units, lineBreak };
  // Read as one unit: the whole body is then the source of every edit.
  const whole: ProseNode[] = [];
  loaded.forEach((child) => void whole.push(child));
  return { body, units: whole.length > 0 ? [{ nodes: whole, from: 0, to: body.trimEnd().length }] : [], lineBreak };
}
