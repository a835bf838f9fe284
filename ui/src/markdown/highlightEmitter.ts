// The HTML of highlighted code, written as highlight.js hands over its pieces.
//
// highlight.js's own emitter first builds a tree of every text piece and scope, then walks it to
// write the HTML, escaping each piece with five replacements; for the many short code blocks of a
// note, building, walking and escaping cost about as much as the highlighting. This emitter writes
// the same HTML straight away: a span of the scope's classes around each scoped part (none for a
// part without a scope), each piece escaped, a sub-language's HTML in a span of class
// "language-<name>".
import type { Emitter, HLJSOptions } from "highlight.js";
import { entityEscaper } from "./escapeHtml";

/** `text` escaped as highlight.js escapes code: `&`, `<`, `>`, `"` and `'`. */
const escapeCode = entityEscaper({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#x27;" });

const SUB_LANGUAGE = "language:";

// The classes of each scope, by prefix and scope: "title.function" gives "hljs-title function_",
// "language:xml" gives "language-xml".
const classesByScope = new Map<string, string>();

function classesOf(prefix: string, scope: string): string {
  if (scope.startsWith(SUB_LANGUAGE)) return `language-${scope.slice(SUB_LANGUAGE.length)}`;
  const [first, ...tiers] = scope.split(".");
  return [`${prefix}${first}`, ...tiers.map((tier, index) => `${tier}${"_".repeat(index + 1)}`)].join(" ");
}

function scopeClasses(prefix: string, scope: string): string {
  const key = `${prefix}\n${scope}`;
  let classes = classesByScope.get(key);
  if (classes === undefined) {
    classes = classesOf(prefix, scope);
    classesByScope.set(key, classes);
  }
  return classes;
}

const SPAN_CLOSE = "</span>";

/**
 * A highlight.js emitter (its `__emitter` option) whose `toHTML` is the HTML highlight.js's own
 * emitter gives for the same calls. highlight.js opens and closes scopes through `openNode` and
 * `closeNode` as well as `startScope` and `endScope`; a scope opened and never closed is closed at
 * the end of the HTML, as the tree's walk closes it.
 */
export class HtmlEmitter implements Emitter {
  private html = "";
  // For each open scope, whether it wrote a span.
  private readonly open: boolean[] = [];
  private readonly classPrefix: string;

  constructor(options: Pick<HLJSOptions, "classPrefix">) {
    this.classPrefix = options.classPrefix;
  }

  addText(text: string): void {
    this.html += escapeCode(text);
  }

  openNode(scope: string): void {
    this.open.push(Boolean(scope));
    if (scope) this.html += `<span class="${scopeClasses(this.classPrefix, scope)}">`;
  }

  closeNode(): void {
    if (this.open.pop()) this.html += SPAN_CLOSE;
  }

  startScope(scope: string): void {
    this.openNode(scope);
  }

  endScope(): void {
    this.closeNode();
  }

  __addSublanguage(emitter: Emitter, name: string): void {
    const html = emitter.toHTML();
    this.html += name ? `<span class="${classesOf(this.classPrefix, SUB_LANGUAGE + name)}">${html}${SPAN_CLOSE}` : html;
  }

  finalize(): void {
    while (this.open.length > 0) this.closeNode();
  }

  toHTML(): string {
    return this.html + SPAN_CLOSE.repeat(this.open.filter(Boolean).length);
  }
}
