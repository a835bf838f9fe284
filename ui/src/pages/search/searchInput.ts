// The search input's field prefixes: which fields a scope offers, and how a typed text becomes
// a field and a keyword.
import type { SearchField, SearchScope } from "../../lib/commands/search";

export interface SearchFieldOption {
  field: SearchField;
  prefix: string;
  descriptionKey: string;
}

const option = (field: SearchField): SearchFieldOption => ({
  field,
  prefix: `${field}:`,
  descriptionKey: `search.options.${field}`,
});

export const SEARCH_FIELD_OPTIONS: readonly SearchFieldOption[] = (
  ["path", "file", "tag", "line", "section"] as const
).map(option);

/** The fields the back end accepts for each scope. */
export const FIELDS_BY_SCOPE: Readonly<Record<SearchScope, readonly SearchField[]>> = {
  markdown: ["path", "file", "tag", "line", "section"],
  mindmap: ["path", "file"],
};

export const DEFAULT_FIELD_BY_SCOPE: Readonly<Record<SearchScope, SearchField>> = {
  markdown: "line",
  mindmap: "file",
};

/** The options a panel of `scope` offers, in table order. */
export function optionsForScope(scope: SearchScope): SearchFieldOption[] {
  return SEARCH_FIELD_OPTIONS.filter((entry) => FIELDS_BY_SCOPE[scope].includes(entry.field));
}

/** The option of `field`; a field outside the table gets the first option. */
export function optionForField(field: string): SearchFieldOption {
  return SEARCH_FIELD_OPTIONS.find((entry) => entry.field === field) ?? SEARCH_FIELD_OPTIONS[0];
}

export interface ParsedSearchInput {
  field: SearchField;
  keyword: string;
}

const PREFIX = /^([A-Za-z]+)\s*:\s*/;

/**
 * Splits a leading "field:" off the trimmed text when the field is one the scope allows (any
 * letter case, white space around the colon). Any other text, a prefix naming no allowed field
 * included, is searched whole in the scope's default field.
 */
export function parseSearchInput(input: string, scope: SearchScope): ParsedSearchInput {
  const text = input.trim();
  const prefix = PREFIX.exec(text);
  const candidate = prefix?.[1].toLowerCase();
  const allowed = FIELDS_BY_SCOPE[scope].find((field) => field === candidate);
  if (prefix && allowed) return { field: allowed, keyword: text.slice(prefix[0].length).trim() };
  return { field: DEFAULT_FIELD_BY_SCOPE[scope], keyword: text };
}
