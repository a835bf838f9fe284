// What makes rendered Markdown safe without passing the whole document through the sanitiser.
//
// Sanitising a large note's HTML costs several times its rendering, and most of that HTML is made
// by renderers that escape what they take from the note: markdown-it escapes every text and
// attribute value and refuses script and data addresses in links; highlight.js escapes the code it
// colours; KaTeX, without `trust`, escapes the formula text and refuses the commands that would
// emit addresses, ids, classes or styles of the writer's choosing; the program's own rules
// (fences, wiki links) escape what they write. None of them emits an element or attribute that
// runs script. What else the sanitiser would change in such output lies in attribute values taken
// from the note (a link address with an unknown scheme, an id that would shadow a document
// property, a value that could break out of markup): every attribute is therefore rendered through
// the sanitiser's own attribute check, so it keeps exactly what the whole-document pass would keep.
// The one difference left is harmless: KaTeX's hidden MathML keeps its semantics wrapper and TeX
// annotation (escaped text), which the sanitiser's MathML profile would unwrap.
//
// Raw HTML written in the note is the one part that is not escaped, and it can reshape everything
// after it. A note that holds any is sanitised whole.
import type { MarkdownIt, StateCore, Token } from "markdown-it";
import type { HeadingsEnv } from "./headingIds";
import { sanitizedAttributeHtml } from "./sanitize";

/** The render environment the program passes to markdown-it. */
export interface RenderEnv extends HeadingsEnv {
  /** Set by the parse when the note's own text holds raw HTML. */
  holdsRawHtml?: boolean;
}

const RAW_HTML = new Set(["html_block", "html_inline"]);

function holdsRawHtml(tokens: readonly Token[]): boolean {
  return tokens.some((token) => RAW_HTML.has(token.type) || (token.children !== null && holdsRawHtml(token.children)));
}

function noteRawHtmlRule(state: StateCore): void {
  if (holdsRawHtml(state.tokens)) (state.env as RenderEnv).holdsRawHtml = true;
}

/**
 * Marks notes that hold raw HTML in the render environment, and renders every token attribute
 * as the sanitiser would leave it. Its rule runs straight after inline parsing: `ruler.after`
 * puts it ahead of rules registered earlier at the same place, so use this plugin after the task
 * lists, whose checkboxes are HTML tokens of the program's own making.
 */
export function safeOutputPlugin(md: MarkdownIt): void {
  md.core.ruler.after("inline", "note_raw_html", noteRawHtmlRule);
  // markdown-it hands over the whole token (its types promise only the attributes); values are
  // not always text: an ordered list's start is a number.
  md.renderer.renderAttrs = (token) => {
    const { tag, attrs } = token as Token;
    let html = "";
    for (const [name, value] of attrs ?? []) html += sanitizedAttributeHtml(tag, name.toLowerCase(), String(value));
    return html;
  };
}
