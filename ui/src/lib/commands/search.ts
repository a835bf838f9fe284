// The search command's wrapper and the reader of its reply.
import { AppError, invokeCommand } from "../invoke";
import { isJsonObject } from "../jsonObject";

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

type Json = Record<string, unknown>;

function malformed(what: string): never {
  throw new AppError(COMMAND, `搜索结果格式异常：${what}`);
}

function text(record: Json, key: string): string {
  const value = record[key];
  return typeof value === "string" ? value : malformed(`${key} 不是文本`);
}

function flag(record: Json, key: string): boolean {
  const value = record[key];
  return typeof value === "boolean" ? value : malformed(`${key} 不是布尔值`);
}

function count(record: Json, key: string): number {
  const value = record[key];
  return typeof value === "number" && Number.isInteger(value) && value >= 0 ? value : malformed(`${key} 不是非负整数`);
}

function list(record: Json, key: string): unknown[] {
  const value = record[key];
  return Array.isArray(value) ? value : malformed(`${key} 不是数组`);
}

function readMatch(raw: unknown): SearchMatch {
  if (!isJsonObject(raw)) return malformed("命中行不是对象");
  const line = raw.line === null || raw.line === undefined ? null : count(raw, "line");
  return { line, snippet: text(raw, "snippet") };
}

function readHit(raw: unknown): SearchHit {
  if (!isJsonObject(raw)) return malformed("命中文件不是对象");
  return {
    path: text(raw, "path"),
    relativePath: text(raw, "relativePath"),
    name: text(raw, "name"),
    matches: list(raw, "matches").map(readMatch),
  };
}

/** Reads a `run_search` reply; a reply of another shape is refused with an AppError. */
export function readSearchResult(raw: unknown): SearchResult {
  if (!isJsonObject(raw)) return malformed("响应不是 JSON 对象");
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
