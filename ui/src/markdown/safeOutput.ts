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
import type { MarkdownIt, StateBlock, StateInline, Token } from "markdown-it";
import type { HeadingsEnv } from "./headingIds";
import { ruleNamed } from "./rules";
import { sanitizedAttributeHtml } from "./sanitize";

/** The render environment the program passes to markdown-it. */
export interface RenderEnv extends HeadingsEnv {
  /** Set by the parse when the note's own text holds raw HTML. */
  holdsRawHtml?: boolean;
}

/** `matched`, the answer of a raw-HTML rule, after marking `env` when the rule made a token. */
function markedWhenMade(env: RenderEnv, silent: boolean, matched: boolean): boolean {
  if (matched && !silent) env.holdsRawHtml = true;
  return matched;
}

/**
 * Marks notes that hold raw HTML in the render environment, and renders every token attribute
 * as the sanitiser would leave it. The mark is set by markdown-it's raw-HTML rules themselves as
 * they make a token, so that no pass over the parsed tokens is needed; tokens that other rules
 * make of the program's own HTML (the task lists' checkboxes) do not set it.
 */
export function safeOutputPlugin(md: MarkdownIt): void {
  const inlineHtml = ruleNamed(md.inline.ruler, "html_inline");
  md.inline.ruler.at("html_inline", (state: StateInline, silent: boolean) => markedWhenMade(state.env, silent, inlineHtml.fn(state, silent)));
  const blockHtml = ruleNamed(md.block.ruler, "html_block");
  md.block.ruler.at(
    "html_block",
    (state: StateBlock, start: number, end: number, silent: boolean) => markedWhenMade(state.env, silent, blockHtml.fn(state, start, end, silent)),
    { alt: blockHtml.alt },
  );
  // markdown-it hands over the whole token (its types promise only the attributes); values are
  // not always text: an ordered list's start is a number.
  md.renderer.renderAttrs = (token) => {
    const { tag, attrs } = token as Token;
    if (attrs === null) return "";
    let html = "";
    for (let index = 0; index < attrs.length; index++) {
      const [name, value] = attrs[index];
      html += sanitizedAttributeHtml(tag, name.toLowerCase(), String(value));
    }
    return html;
  };
}
