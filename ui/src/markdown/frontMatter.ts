// The front matter at the very start of a note (a block between two "---" lines) and the small
// YAML subset its properties are read with.

export interface FrontMatterSplit {
  /** The whole block, delimiters and the line breaks after it included; "" when there is none. */
  raw: string;
  /** The note's text after the block. */
  body: string;
}

export type FrontMatterValue = string | number | boolean | null | string[];

export interface ParsedFrontMatter {
  data: Record<string, FrontMatterValue>;
  body: string;
}

// An optional byte-order mark, "---", any lines, "---" on a line of its own (spaces or tabs may
// follow each delimiter), then every line break that follows.
const FRONT_MATTER = /^\uFEFF?---[ \t]*\r?\n(?:([\s\S]*?)\r?\n)?---[ \t]*(?=\r?\n|$)(?:\r?\n)*/;

/** Cuts the front matter off `text`; without one, `raw` is "" and `body` the whole text. */
export function splitFrontMatter(text: string): FrontMatterSplit {
  const match = FRONT_MATTER.exec(text);
  if (!match) return { raw: "", body: text };
  return { raw: match[0], body: text.slice(match[0].length) };
}

/**
 * Reads the front matter's properties: `key: value` lines (a scalar, `[a, "b, c"]` or nothing,
 * which starts a list), and `- item` lines that add to the list of the key above them. Blank
 * lines, comments and anything else are skipped. `data` is {} when the note has no front matter.
 */
export function parseFrontMatter(text: string): ParsedFrontMatter {
  const match = FRONT_MATTER.exec(text);
  if (!match) return { data: {}, body: text };
  return { data: readProperties(match[1] ?? ""), body: text.slice(match[0].length) };
}

/** A property's value as shown to the user: lists joined with ", ", null as nothing. */
export function frontMatterValueText(value: FrontMatterValue): string {
  if (Array.isArray(value)) return value.join(", ");
  return value === null ? "" : String(value);
}

const LIST_ITEM = /^\s*-\s+(.*)$/;
const PROPERTY = /^\s*([\p{L}\p{N}_.\- ]+?)\s*:(.*)$/u;

function readProperties(block: string): Record<string, FrontMatterValue> {
  const data: Record<string, FrontMatterValue> = {};
  let currentKey: string | null = null;
  for (const line of block.split(/\r?\n/)) {
    const trimmed = line.trim();
    if (trimmed === "" || trimmed.startsWith("#")) continue;
    const item = LIST_ITEM.exec(line);
    if (item && currentKey !== null) {
      const current = data[currentKey];
      const list = Array.isArray(current) ? current : [];
      list.push(scalarText(readScalar(item[1])));
      data[currentKey] = list;
      continue;
    }
    const property = PROPERTY.exec(line);
    if (property) {
      currentKey = property[1];
      data[currentKey] = readValue(property[2].trim());
    }
  }
  return data;
}

function readValue(value: string): FrontMatterValue {
  if (value === "") return [];
  if (value.startsWith("[") && value.endsWith("]")) return readInlineList(value.slice(1, -1));
  return readScalar(value);
}

function readScalar(text: string): string | number | boolean | null {
  const value = text.trim();
  if (value.length >= 2 && (value[0] === '"' || value[0] === "'") && value.at(-1) === value[0]) {
    return value.slice(1, -1);
  }
  if (value === "true") return true;
  if (value === "false") return false;
  if (value === "null" || value === "~") return null;
  if (/^-?\d+$/.test(value) || /^-?\d*\.\d+$/.test(value)) return Number(value);
  return value;
}

function scalarText(value: string | number | boolean | null): string {
  return value === null ? "" : String(value);
}

/** Splits `a, "b, c"` at the commas outside quotes; empty items are dropped. */
function readInlineList(inner: string): string[] {
  const items: string[] = [];
  let quote: string | null = null;
  let start = 0;
  for (let i = 0; i <= inner.length; i++) {
    const char = inner[i];
    if (i === inner.length || (char === "," && quote === null)) {
      const item = inner.slice(start, i).trim();
      if (item !== "") items.push(scalarText(readScalar(item)));
      start = i + 1;
    } else if (quote === null && (char === '"' || char === "'")) {
      quote = char;
    } else if (char === quote) {
      quote = null;
    }
  }
  return items;
}
