// Reads a note's body into the WYSIWYG editor, a slice of top-level blocks at a time, and keeps
// for each top-level block the source range it was read from.
//
// The body's block structure is read once, in full (markdown-it's block pass: it also collects the
// link reference definitions that any block may use); each slice then goes through the inline pass,
// HTML, one DOM parse and the editor's parse, and the slices read are appended to the document
// (several at once, see readRestInSlices) outside the undo history and without counting as an
// edit. Slices begin only at a top-level block where no raw HTML element is left open, so a slice
// reads as it would as part of the whole.
//
// Where each block came from: while a slice is read, a markdown-it rule puts a cut mark before
// every top-level token (each token's line map gives its source lines); the marks come through the
// HTML into the document as nodes of their own and are taken out again, so that the blocks between
// two marks are exactly those read from that token. Where marks cannot come through (inside raw
// HTML, where the browser moves or drops them) the stretches around them become one unit; if
// anything looks wrong, the whole slice is one unit.
import { elementFromString, Node, type Editor } from "@tiptap/core";
import { DOMParser as ProseDOMParser, Fragment, type Node as ProseNode } from "@tiptap/pm/model";
import { Selection } from "@tiptap/pm/state";
import type { MarkdownIt, StateCore, Token } from "markdown-it";
import { drawFar } from "./farBlocks";
import { usualLineBreak, type KeptSource, type SourceUnit } from "./keptSource";

const CUT_ATTRIBUTE = "data-source-cut";
const CUT_NODE = "sourceCut";

/** The load under way: the marks' key and each mark's source lines [first, end). */
interface Loading {
  key: string;
  lines: [number, number][];
}

let loading: Loading | null = null;

/** Runs `read` with `active` as the load under way. */
function whileLoading<T>(active: Loading, read: () => T): T {
  loading = active;
  try {
    return read();
  } finally {
    loading = null;
  }
}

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

// Elements without a closing tag, which leave nothing open.
const VOID_ELEMENTS = new Set(["area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"]);
const HTML_TAG = /<(\/?)([a-zA-Z][\w-]*)\b[^>]*?(\/?)>/g;

/** How many elements raw HTML opens and leaves open (negative when it closes more than it opens). */
function openedElements(html: string): number {
  let balance = 0;
  for (const [, closing, name, selfClosing] of html.matchAll(HTML_TAG)) {
    if (selfClosing || VOID_ELEMENTS.has(name.toLowerCase())) continue;
    balance += closing ? -1 : 1;
  }
  return balance;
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

/** The Markdown extension's parser: its markdown-it, and the clean-up it gives rendered HTML. */
interface MarkdownParser {
  md: MarkdownIt;
  normalizeDOM(element: HTMLElement, options: { inline: boolean; content: string }): void;
}

/** The parse hooks an extension gives the Markdown extension. */
interface ParseHooks {
  setup?(markdownIt: MarkdownIt): void;
  updateDOM?(element: HTMLElement): void;
}

interface HookedExtension {
  hooks: ParseHooks;
  context: { editor: Editor; options: unknown };
}

/**
 * Every extension's parse hooks, as the Markdown extension calls them. Its own defaults apply
 * only where an extension gives none, and the editor's extensions give their own wherever a
 * default has any (see wysiwygExtensions).
 */
function hookedExtensions(editor: Editor): HookedExtension[] {
  return editor.extensionManager.extensions.flatMap((extension) => {
    const storage = (editor.storage as unknown as Record<string, { markdown?: { parse?: ParseHooks } } | undefined>)[extension.name];
    const hooks = storage?.markdown?.parse;
    return hooks ? [{ hooks, context: { editor, options: extension.options } }] : [];
  });
}

// The second parse of the Markdown extension's HTML drops these text nodes (see elementFromString).
const DROPPED_WHITESPACE = /^(\n\s\s|\n)$/;

/**
 * Drops the text nodes that the Markdown extension's clean-up left empty or as bare line breaks,
 * which its own way (writing the HTML out and parsing it once more) drops.
 */
function dropEmptiedText(root: HTMLElement): void {
  const walker = root.ownerDocument.createTreeWalker(root, 4 /* NodeFilter.SHOW_TEXT */);
  const dropped: globalThis.Node[] = [];
  for (let text = walker.nextNode(); text; text = walker.nextNode()) {
    const value = text.nodeValue ?? "";
    if (value === "" || DROPPED_WHITESPACE.test(value)) dropped.push(text);
  }
  for (const text of dropped) text.parentNode?.removeChild(text);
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

/** The markdown-it core rules: up to the block pass, and after it. */
function coreChain(md: MarkdownIt): { blockPass: ((state: StateCore) => void)[]; laterPasses: ((state: StateCore) => void)[] } {
  const rules = md.core.ruler.getRules("");
  const named = (md.core.ruler as unknown as { __rules__: { name: string; fn: (state: StateCore) => void }[] }).__rules__;
  const block = named.find((rule) => rule.name === "block")?.fn;
  const split = block ? rules.indexOf(block) + 1 : 0;
  return { blockPass: rules.slice(0, split), laterPasses: rules.slice(split) };
}

/** Source chars a first slice takes: more than a window's height of text. */
export const FIRST_SLICE_CHARS = 12_000;

/** Slices read and not yet in the document: their blocks, and where each came from. */
interface ReadSlices {
  tokens: Token[];
  blocks: ProseNode[];
  regions: Region[];
  /** Blocks before the first cut mark. */
  leading: number;
  firstMark: number;
  endMark: number;
  /** Where the slices end, as an index into sliceStarts. */
  end: number;
}

/**
 * A note's body being read into an editor. Nothing is read until `appendNext` or `readNext`; the
 * blocks read are appended to the editor's document, which the user may be editing meanwhile.
 */
export class BodyLoader {
  private readonly parser: MarkdownParser;
  private readonly hooked: HookedExtension[];
  private readonly env: Record<string, unknown> = {};
  private readonly src: string;
  private readonly tokens: Token[];
  private readonly laterPasses: ((state: StateCore) => void)[];
  /** Token indices where a slice may begin, and tokens.length at the end. */
  private readonly sliceStarts: number[];
  private readonly bounds: { starts: number[]; ends: number[] };
  private readonly cuts: Loading = { key: Math.random().toString(36).slice(2), lines: [] };
  private readonly lineBreak: string;
  /** The next slice start to read, as an index into sliceStarts. */
  private next = 0;
  /** The next slice start to put in the document, as an index into sliceStarts. */
  private placed = 0;
  /** What was read and is not in the document yet, in order. */
  private readonly read: ReadSlices[] = [];
  private readonly units: SourceUnit[] = [];
  private readonly loadedBlocks: ProseNode[] = [];
  private keptSoFar: KeptSource | null = null;
  private loadedSoFar: ProseNode | null = null;

  constructor(
    private readonly editor: Editor,
    readonly body: string,
  ) {
    this.parser = (editor.storage as unknown as { markdown: { parser: MarkdownParser } }).markdown.parser;
    this.hooked = hookedExtensions(editor);
    for (const { hooks, context } of this.hooked) hooks.setup?.call(context, this.parser.md);
    const { md } = this.parser;
    const { blockPass, laterPasses } = coreChain(md);
    const state = new md.core.State(body, md, this.env);
    for (const rule of blockPass) rule(state);
    this.src = state.src;
    this.tokens = state.tokens;
    this.laterPasses = laterPasses;
    this.sliceStarts = this.findSliceStarts();
    this.bounds = lineBounds(body);
    this.lineBreak = usualLineBreak(body);
  }

  /** Top-level block starts where no raw HTML element is open. */
  private findSliceStarts(): number[] {
    const starts: number[] = [];
    let openElements = 0;
    this.tokens.forEach((token, index) => {
      if (token.level === 0 && token.map && token.nesting >= 0 && openElements === 0) starts.push(index);
      if (token.type === "html_block") openElements = Math.max(0, openElements + openedElements(token.content));
    });
    if (starts[0] !== 0) starts.unshift(0);
    starts.push(this.tokens.length);
    return starts;
  }

  /** Whether every block is in the document. */
  get done(): boolean {
    return this.placed >= this.sliceStarts.length - 1;
  }

  /** Whether every block has been read (some may still wait to be appended). */
  get allRead(): boolean {
    return this.next >= this.sliceStarts.length - 1;
  }

  /** Where the source starting at the slice start `index` (into sliceStarts) begins. */
  private offsetOf(index: number): number {
    if (index >= this.sliceStarts.length - 1) return this.body.length;
    const map = this.tokens[this.sliceStarts[index]]?.map;
    return map ? this.bounds.starts[Math.min(map[0], this.bounds.starts.length - 1)] : 0;
  }

  /** Where the source not in the document yet starts. */
  private restStart(): number {
    return this.offsetOf(this.placed);
  }

  /** Source characters read and not in the document yet. */
  get waitingChars(): number {
    return this.offsetOf(this.next) - this.offsetOf(this.placed);
  }

  /** Source characters in the document. */
  get placedChars(): number {
    return this.restStart();
  }

  /** The source not in the editor's document yet. */
  rest(): string {
    return this.body.slice(this.restStart());
  }

  /** What the blocks read so far were read from: the body up to the rest, unit by unit. */
  kept(): KeptSource {
    this.keptSoFar ??= { body: this.body.slice(0, this.restStart()), units: [...this.units], lineBreak: this.lineBreak };
    return this.keptSoFar;
  }

  /** The document of the blocks read so far, as read: the editor's while the user changed nothing. */
  loadedDoc(): ProseNode {
    this.loadedSoFar ??= this.editor.schema.topNodeType.create(null, Fragment.fromArray(this.loadedBlocks));
    return this.loadedSoFar;
  }

  /**
   * Reads the next slices, at least one and up to about `chars` source characters, and appends
   * them, with all read before, to the editor's document (the first replaces the editor's empty
   * document). With `far`, the blocks are drawn as boxes while they are far from view (see farBlocks).
   */
  appendNext(chars: number, far = false): void {
    this.readNext(chars);
    this.appendRead(far);
  }

  /** Reads the next slices, at least one and up to about `chars` source characters, without appending them. */
  readNext(chars: number): void {
    if (this.allRead) return;
    const first = this.next;
    const startOffset = this.offsetOf(first);
    do this.next++;
    while (!this.allRead && this.offsetOf(this.next) - startOffset < chars);
    this.read.push(this.readSlices(this.tokens.slice(this.sliceStarts[first], this.sliceStarts[this.next]), this.next));
  }

  /** Appends what was read to the document, in one step (see appendNext for `far`). */
  appendRead(far = false): void {
    if (this.read.length === 0) return;
    const read = this.read.splice(0);
    const blocks = read.flatMap((slices) => slices.blocks);
    if (far) drawFar(this.editor, blocks);
    const appended = this.insert(blocks, this.placed === 0);
    const placed = placedBlocks(blocks, appended);
    if (placed) {
      for (const slices of read) {
        const placedRead = { ...slices, blocks: slices.blocks.map(placed), regions: slices.regions.map((region) => ({ ...region, nodes: region.nodes.map(placed) })) };
        this.units.push(...(this.unitsOf(placedRead) ?? this.oneUnit(placedRead.blocks, slices.tokens)));
      }
    } else {
      this.units.push(...this.oneUnit(appended, read.flatMap((slices) => slices.tokens)));
    }
    this.loadedBlocks.push(...appended);
    this.placed = read[read.length - 1].end;
    this.keptSoFar = null;
    this.loadedSoFar = null;
  }

  /** Reads `tokens` (whole top-level blocks) into blocks of the editor's schema, ending at slice start `end`. */
  private readSlices(tokens: Token[], end: number): ReadSlices {
    const { md } = this.parser;
    const firstMark = this.cuts.lines.length;
    const state = new md.core.State(this.src, md, this.env);
    state.tokens = tokens;
    whileLoading(this.cuts, () => this.laterPasses.forEach((rule) => rule(state)));
    const element = elementFromString(md.renderer.render(state.tokens, md.options, this.env));
    for (const { hooks, context } of this.hooked) hooks.updateDOM?.call(context, element);
    this.parser.normalizeDOM(element, { inline: false, content: this.body });
    dropEmptiedText(element);
    const parsed = whileLoading(this.cuts, () => ProseDOMParser.fromSchema(this.editor.schema).parse(element, this.editor.options.parseOptions));
    const endMark = this.cuts.lines.length;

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
    return { tokens, blocks, regions, leading, firstMark, endMark, end };
  }

  /** Puts `blocks` in the document and answers the nodes they became there. */
  private insert(blocks: ProseNode[], replacing: boolean): ProseNode[] {
    const { state, view } = this.editor;
    const before = replacing ? 0 : state.doc.childCount;
    const at = replacing ? 0 : state.doc.content.size;
    const to = replacing ? state.doc.content.size : at;
    // An empty body leaves the document as an empty one is made.
    const content = blocks.length > 0 || !replacing ? Fragment.fromArray(blocks) : (state.schema.topNodeType.createAndFill()?.content ?? Fragment.empty);
    if (content.size === 0 && !replacing) return [];
    // Not an edit: kept out of the undo history, announced to no one, and left as read (no links
    // made from the text). A note read anew opens with the cursor at its start, not after the part
    // read first, and at its top: asked to keep the view in place, the editor would hold on to the
    // element it showed at the top, its empty paragraph, which the note's first paragraph takes
    // over below the title, and scroll the title out of view.
    const transaction = state.tr.replaceWith(at, to, content);
    if (replacing) transaction.setSelection(Selection.atStart(transaction.doc)).scrollIntoView();
    view.dispatch(transaction.setMeta("addToHistory", false).setMeta("preventUpdate", true).setMeta("preventAutolink", true));
    const { doc } = this.editor.state;
    const appended: ProseNode[] = [];
    for (let index = before; index < doc.childCount; index++) appended.push(doc.child(index));
    return appended;
  }

  /** The units of read slices' blocks, or null when the marks came through out of order. */
  private unitsOf({ regions, leading, firstMark, endMark }: ReadSlices): SourceUnit[] | null {
    if (leading > 0) return null;
    const { lines } = this.cuts;
    const units: SourceUnit[] = [];
    let previousIndex = firstMark - 1;
    for (let at = 0; at < regions.length; at++) {
      const region = regions[at];
      if (region.index <= previousIndex || region.index >= endMark) return null;
      previousIndex = region.index;
      if (region.nodes.length === 0) continue;
      // A mark that did not come through joins its stretch to the one before it.
      const lastIndex = (regions[at + 1]?.index ?? endMark) - 1;
      let end = 0;
      for (let index = region.index; index <= lastIndex; index++) end = Math.max(end, lines[index][1]);
      const unit = { nodes: region.nodes, ...this.stretch(lines[region.index][0], end) };
      if (units.length > 0 && unit.from < units[units.length - 1].to) return null;
      units.push(unit);
    }
    return units;
  }

  /** Blocks as one unit: their whole source is then the source of every edit in them. */
  private oneUnit(nodes: ProseNode[], tokens: readonly Token[]): SourceUnit[] {
    if (nodes.length === 0) return [];
    const maps = tokens.flatMap((token) => (token.map ? [token.map] : []));
    const first = maps.length > 0 ? Math.min(...maps.map((map) => map[0])) : 0;
    const end = maps.length > 0 ? Math.max(...maps.map((map) => map[1])) : this.bounds.starts.length;
    return [{ nodes, ...this.stretch(first, end) }];
  }

  /** Source lines [first, end) as offsets [from, to), without the blank lines at their end. */
  private stretch(first: number, end: number): { from: number; to: number } {
    const { starts, ends } = this.bounds;
    let last = Math.min(end, starts.length) - 1;
    while (last > first && this.body.slice(starts[last], ends[last]).trim() === "") last--;
    return { from: starts[first], to: ends[last] };
  }

  /** Reads the rest at once, its blocks drawn as boxes while far from view. */
  finish(): void {
    this.appendNext(Infinity, true);
  }
}

/**
 * The block each read block became in the document, or null when the blocks appended do not
 * answer one to one to those read. The editor's plugins may mend a block as it goes in (a table
 * whose rows differ in length gets cells added); the mended block stands for the same source.
 */
function placedBlocks(read: readonly ProseNode[], appended: readonly ProseNode[]): ((block: ProseNode) => ProseNode) | null {
  if (appended.length !== read.length || read.some((block, at) => block.type !== appended[at].type)) return null;
  const placedAs = new Map(read.map((block, at) => [block, appended[at]]));
  return (block) => placedAs.get(block) ?? block;
}

/**
 * About how long reading one later slice may hold the page: a key typed meanwhile waits at most
 * that long.
 */
export const SLICE_MS = 100;
const SECOND_SLICE_CHARS = 8_000;
const SMALLEST_SLICE_CHARS = 8_000;
/**
 * The most source read in before it is appended at once. Each append costs the editor a pass over
 * its whole document, so slices read are gathered and appended together: once they are as long as
 * what the document holds (so that a note takes a few appends, not one per slice), and at most this.
 */
const LARGEST_APPEND_CHARS = 256_000;

/**
 * Reads the rest of `loader`'s body a slice per task, so that the page draws and answers input
 * between slices; each slice is sized from the last one's time to take about SLICE_MS. The slices
 * read are appended together (see LARGEST_APPEND_CHARS), in a task of their own, their blocks drawn
 * as boxes while far from view. Calls `onDone` once all is in the document; answers a function
 * that stops reading.
 */
export function readRestInSlices(loader: BodyLoader, onDone: () => void): () => void {
  let chars = SECOND_SLICE_CHARS;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const step = () => {
    if (loader.allRead || loader.waitingChars >= Math.min(loader.placedChars, LARGEST_APPEND_CHARS)) {
      loader.appendRead(true);
    } else {
      const started = performance.now();
      loader.readNext(chars);
      const took = Math.max(performance.now() - started, 1);
      chars = Math.max(SMALLEST_SLICE_CHARS, Math.round(chars * Math.min(2, SLICE_MS / took)));
    }
    if (loader.done) {
      timer = null;
      onDone();
    } else {
      timer = setTimeout(step, 0);
    }
  };
  timer = setTimeout(step, 0);
  return () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
}
