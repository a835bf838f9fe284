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

const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

/**
 * Fills `{name}` placeholders from `params` in one pass over the stored text, so an inserted
 * value is never expanded again. Placeholders without a parameter stay as written.
 */
export function interpolate(text: string, params?: MessageParams): string {
  if (!params) return text;
  return text.replace(PLACEHOLDER, (whole, name: string) =>
    Object.hasOwn(params, name) ? String(params[name]) : whole,
  );
}
