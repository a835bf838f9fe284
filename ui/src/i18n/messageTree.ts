// Message trees: nested maps whose leaves are texts, looked up by dotted key.

export interface MessageTree {
  [segment: string]: string | MessageTree;
}

export type MessageParams = Record<string, string | number>;

/** The text at `key`, or undefined when the path is missing or names a namespace. */
export function lookupMessage(tree: MessageTree | undefined, key: string): string | undefined {
  let node: string | MessageTree | undefined = tree;
  for (const segment of key.split(".")) {
    if (node === undefined || typeof node === "string" || !Object.hasOwn(node, segment)) return undefined;
    node = node[segment];
  }
  return typeof node === "string" ? node : undefined;
}

// `{name}`, or `{name|one|other}`: the word that agrees with the number `name` (English texts
// write "{count} {count|result|results}"; Chinese texts need no such choice).
const PLACEHOLDER = /\{([A-Za-z0-9_]+)(?:\|([^{}|]*)\|([^{}|]*))?\}/g;

/** The form a count takes: "one" for exactly 1, "other" for every other count. */
export function pluralForm(count: string | number): "one" | "other" {
  return String(count) === "1" ? "one" : "other";
}

/**
 * Fills `{name}` placeholders from `params` in one pass over the stored text, so an inserted
 * value is never expanded again, and picks the form of each `{name|one|other}` choice.
 * Placeholders without a parameter stay as written.
 */
export function interpolate(text: string, params?: MessageParams): string {
  if (!params) return text;
  return text.replace(PLACEHOLDER, (whole, name: string, one: string | undefined, other: string | undefined) => {
    if (!Object.hasOwn(params, name)) return whole;
    const value = params[name];
    if (one === undefined || other === undefined) return String(value);
    return pluralForm(value) === "one" ? one : other;
  });
}
