// The search command's wrapper and the reader of its reply.
import { invokeCommand } from "../invoke";
import { replyReader } from "./replyReader";

export type SearchScope = "markdown" | "mindmap";
export type SearchField = "path" | "file" | "tag" | "line" | "section";

export const SEARCH_FIELDS: readonly SearchField[] = ["path", "file", "tag", "line", "section"];

/** What the panel sends; the back end fills in every limit with its defaults. */
export interface SearchQuery {
  keyword: string;
  scope: SearchScope;
  field: SearchField;
}

export interface SearchMatch {
  /** 1-based line number; null for a match that has no line (a file name, a tag list). */
  line: number | null;
  snippet: string;
}

export interface SearchHit {
  path: string;
  relativePath: string;
  name: string;
  matches: SearchMatch[];
}

export interface SearchResult {
  /** The field actually searched, after the scope's default. */
  field: SearchField;
  hits: SearchHit[];
  truncated: boolean;
  skipped: number;
  earlyStopped: boolean;
  timedOut: boolean;
}

const COMMAND = "run_search";

const { malformed, record, text, flag, count, list } = replyReader(COMMAND, "搜索结果格式异常");

function readMatch(value: unknown): SearchMatch {
  const raw = record(value, "命中行不是对象");
  const line = raw.line === null || raw.line === undefined ? null : count(raw, "line");
  return { line, snippet: text(raw, "snippet") };
}

function readHit(value: unknown): SearchHit {
  const raw = record(value, "命中文件不是对象");
  return {
    path: text(raw, "path"),
    relativePath: text(raw, "relativePath"),
    name: text(raw, "name"),
    matches: list(raw, "matches").map(readMatch),
  };
}

/** Reads a `run_search` reply; a reply of another shape is refused with an AppError. */
export function readSearchResult(reply: unknown): SearchResult {
  const raw = record(reply);
  const field = text(raw, "field");
  if (!SEARCH_FIELDS.includes(field as SearchField)) malformed(`未知的检索方式 ${field}`);
  return {
    field: field as SearchField,
    hits: list(raw, "hits").map(readHit),
    truncated: flag(raw, "truncated"),
    skipped: count(raw, "skipped"),
    earlyStopped: flag(raw, "earlyStopped"),
    timedOut: flag(raw, "timedOut"),
  };
}

/** Runs one search over the active repository. */
export async function runSearch(query: SearchQuery): Promise<SearchResult> {
  const { keyword, scope, field } = query;
  return readSearchResult(await invokeCommand(COMMAND, { query: { keyword, scope, field } }));
}
