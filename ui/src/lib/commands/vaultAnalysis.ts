// The link analysis of a vault: the reply of analyze_vault_cached and of the remote knowledge
// graph, which share one shape. The reader checks the three parts every caller relies on and
// coerces everything else, because the remote service's reply is not trusted to be well formed.
import { checkKnowledgeGraphReply } from "./knowledgeGraphReply";
import { finiteOrZero, membersOf, textOr } from "../jsonObject";
import { runAtOnce, runInSlices } from "../slicedWork";

export type LinkKind = "WIKI" | "MARKDOWN";
export type JsonValue = string | number | boolean | null | JsonValue[] | { [key: string]: JsonValue };

/** The counters of links not taken as note links, by reason, in the order they are written. */
const EXCLUDED_LINK_COUNTERS = ["image", "external", "absolute", "anchor", "asset", "empty", "other"] as const;
/** The counters of the vault summary, in the order they are written. */
const SUMMARY_COUNTERS = [
  "files",
  "bytes",
  "lines",
  "characters",
  "words",
  "internalLinks",
  "internalLinkOccurrences",
  "uniqueTargets",
  "brokenLinks",
  "orphans",
  "images",
  "codeBlocks",
  "skipped",
] as const;
/** Why the analysis left a note out; an unknown reason reads as "unreadable". */
export const SKIP_REASONS = ["tooLarge", "unreadable", "notText", "tooComplex"] as const;
export type SkipReason = (typeof SKIP_REASONS)[number];

export type ExcludedLinkCounts = Record<(typeof EXCLUDED_LINK_COUNTERS)[number], number>;
export type VaultSummary = Record<(typeof SUMMARY_COUNTERS)[number], number>;

export interface NoteHeading {
  level: number;
  text: string;
  slug: string;
  line: number;
}

export interface NoteLink {
  raw: string;
  target: string;
  label: string;
  anchor: string | null;
  kind: LinkKind;
  line: number;
}

export interface NoteAnalysis {
  path: string;
  name: string;
  title: string;
  size: number;
  lines: number;
  characters: number;
  words: number;
  headings: NoteHeading[];
  tags: string[];
  frontMatter: Record<string, JsonValue>;
  internalLinks: NoteLink[];
  internalLinkTargets: string[];
  internalLinkCount: number;
  internalLinkOccurrences: number;
  excludedLinks: ExcludedLinkCounts;
  images: number;
  codeBlocks: number;
  codeLines: number;
}

export interface AnalysisOptions {
  includeCodeBlocks: boolean;
  referenceLinks: boolean;
  assetExtensions: string[];
  excludedDirs: string[];
}

export interface GraphEdge {
  source: string;
  raw: string;
  target: string;
  kind: LinkKind;
  line: number;
  resolved: string | null;
}

export interface BrokenLink {
  source: string;
  link: NoteLink;
}

export interface LinkGraph {
  edges: GraphEdge[];
  outgoing: Record<string, string[]>;
  backlinks: Record<string, string[]>;
  brokenLinks: BrokenLink[];
  orphans: string[];
}

/** A note the analysis could not read or analyse; `detail` holds the system's own words. */
export interface SkippedNote {
  path: string;
  reason: SkipReason;
  detail: string;
}

export interface VaultAnalysis {
  root: string;
  generatedAt: string;
  options: AnalysisOptions;
  summary: VaultSummary;
  files: NoteAnalysis[];
  graph: LinkGraph;
  /** Absent from stored analyses and remote replies written before it existed: read as empty. */
  skipped: SkippedNote[];
}

type Raw = Record<string, unknown>;

/** Notes or links read between two stops of the reader in steps. */
const ITEMS_PER_STEP = 200;

const texts = (value: unknown): string[] => (Array.isArray(value) ? value.filter((item) => typeof item === "string") : []);
const list = <T>(value: unknown, read: (item: unknown) => T): T[] => (Array.isArray(value) ? value.map(read) : []);
const nonEmptyText = (value: unknown): string | null => (typeof value === "string" && value !== "" ? value : null);
const linkKind = (value: unknown): LinkKind => (value === "MARKDOWN" ? "MARKDOWN" : "WIKI");
const lastSegment = (path: string) => path.slice(path.lastIndexOf("/") + 1);

function readTextLists(value: unknown): Record<string, string[]> {
  const lists: Record<string, string[]> = {};
  for (const [key, items] of Object.entries(membersOf(value))) {
    lists[key] = texts(items);
  }
  return lists;
}

function readHeading(value: unknown): NoteHeading {
  const raw = membersOf(value);
  const headingText = textOr(raw.text);
  return { level: finiteOrZero(raw.level), text: headingText, slug: textOr(raw.slug, headingText), line: finiteOrZero(raw.line) };
}

function readLink(value: unknown): NoteLink {
  const raw = membersOf(value);
  const target = textOr(raw.target);
  return {
    raw: textOr(raw.raw),
    target,
    label: textOr(raw.label, target),
    anchor: nonEmptyText(raw.anchor),
    kind: linkKind(raw.kind),
    line: finiteOrZero(raw.line),
  };
}

/** The named counters of a record, in the order given, each coerced to a number. */
function readCounters<K extends string>(value: unknown, keys: readonly K[]): Record<K, number> {
  const raw = membersOf(value);
  return Object.fromEntries(keys.map((key) => [key, finiteOrZero(raw[key])])) as Record<K, number>;
}

function readNote(value: unknown): NoteAnalysis {
  const raw = membersOf(value);
  const path = textOr(raw.path);
  const name = textOr(raw.name, lastSegment(path));
  return {
    path,
    name,
    title: textOr(raw.title, name),
    size: finiteOrZero(raw.size),
    lines: finiteOrZero(raw.lines),
    characters: finiteOrZero(raw.characters),
    words: finiteOrZero(raw.words),
    headings: list(raw.headings, readHeading),
    tags: texts(raw.tags),
    frontMatter: membersOf(raw.frontMatter) as Record<string, JsonValue>,
    internalLinks: list(raw.internalLinks, readLink),
    internalLinkTargets: texts(raw.internalLinkTargets),
    internalLinkCount: finiteOrZero(raw.internalLinkCount),
    internalLinkOccurrences: finiteOrZero(raw.internalLinkOccurrences),
    excludedLinks: readCounters(raw.excludedLinks, EXCLUDED_LINK_COUNTERS),
    images: finiteOrZero(raw.images),
    codeBlocks: finiteOrZero(raw.codeBlocks),
    codeLines: finiteOrZero(raw.codeLines),
  };
}

function readOptions(value: unknown): AnalysisOptions {
  const raw = membersOf(value);
  return {
    includeCodeBlocks: raw.includeCodeBlocks === true,
    referenceLinks: raw.referenceLinks !== false,
    assetExtensions: texts(raw.assetExtensions),
    excludedDirs: texts(raw.excludedDirs),
  };
}

function readEdge(value: unknown): GraphEdge {
  const raw = membersOf(value);
  return {
    source: textOr(raw.source),
    raw: textOr(raw.raw),
    target: textOr(raw.target),
    kind: linkKind(raw.kind),
    line: finiteOrZero(raw.line),
    resolved: nonEmptyText(raw.resolved),
  };
}

/** The steps of `list(value, read)`, stopping after every ITEMS_PER_STEP items. */
function* listSteps<T>(value: unknown, read: (item: unknown) => T): Generator<void, T[]> {
  if (!Array.isArray(value)) return [];
  const items: T[] = [];
  for (const item of value) {
    items.push(read(item));
    if (items.length % ITEMS_PER_STEP === 0) yield;
  }
  return items;
}

function* graphSteps(raw: Raw): Generator<void, LinkGraph> {
  return {
    edges: yield* listSteps(raw.edges, readEdge),
    outgoing: readTextLists(raw.outgoing),
    backlinks: readTextLists(raw.backlinks),
    brokenLinks: list(raw.brokenLinks, (item) => {
      const broken = membersOf(item);
      return { source: textOr(broken.source), link: readLink(broken.link) };
    }),
    orphans: texts(raw.orphans),
  };
}

function readSkipped(value: unknown): SkippedNote {
  const raw = membersOf(value);
  const reason = SKIP_REASONS.find((known) => known === raw.reason) ?? "unreadable";
  return { path: textOr(raw.path), reason, detail: textOr(raw.detail) };
}

function* analysisSteps(reply: unknown): Generator<void, VaultAnalysis> {
  const raw = checkKnowledgeGraphReply(reply);
  return {
    root: textOr(raw.root),
    generatedAt: textOr(raw.generatedAt),
    options: readOptions(raw.options),
    summary: readCounters(raw.summary, SUMMARY_COUNTERS),
    files: yield* listSteps(raw.files, readNote),
    graph: yield* graphSteps(raw.graph as Raw),
    skipped: list(raw.skipped, readSkipped),
  };
}

/**
 * Reads an analysis reply of either source. Throws the reply check's error when the value is not
 * an object or lacks the files array or the graph object; every other field is coerced to its
 * type (non-strings to "", non-finite numbers to 0, lists to their string items).
 */
export function normalizeVaultAnalysis(reply: unknown): VaultAnalysis {
  return runAtOnce(analysisSteps(reply));
}

/**
 * normalizeVaultAnalysis in slices of the page's thread, for the reply of a large vault; the
 * check's error rejects the promise.
 */
export async function normalizeVaultAnalysisInSlices(reply: unknown): Promise<VaultAnalysis> {
  return (await runInSlices(analysisSteps(reply)))!;
}
