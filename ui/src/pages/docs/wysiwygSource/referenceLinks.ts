// Reference links stay reference links. markdown-it resolves `[Term][]`, `[text][label]` and
// `[Term]` to the address of their definition and forgets their form; the serializer then wrote
// each as `[Term](address)`, and in a long list of such links hardly a character of the writing
// was left like its source, so that an edit in one item found no place in it and the list was
// written anew. The form is kept on the link mark (what follows the link's text: "[]", "[label]",
// or nothing) and written as it was while it still leads to the link's address: a shortcut or
// collapsed reference whose text the user changed is written with its label in full.
import type { Mark, Node as ProseNode } from "@tiptap/pm/model";
import type { MarkdownIt, StateInline, Token } from "markdown-it";

/** How a link was written as a reference. */
export interface LinkReference {
  /** What followed the link's text in the source: "[]", "[label]" or "". */
  tail: string;
  /** The label the definition goes by, as written. */
  label: string;
  /** The link's text as read, to tell whether the user changed it. */
  text: string;
  href: string;
}

const REFERENCE_ATTRIBUTE = "data-reference";

type InlineRule = (state: StateInline, silent: boolean) => boolean;

/** The text of the tokens of a link's text, from its opening token `open` on. */
function linkText(tokens: readonly Token[], open: number): string {
  let text = "";
  for (let at = open + 1; at < tokens.length && tokens[at].type !== "link_close"; at++) {
    if (tokens[at].type === "text" || tokens[at].type === "code_inline") text += tokens[at].content;
  }
  return text;
}

/** Notes on the link just read (its tokens from `first` on) the reference it was written as, if it was one. */
function noteReference(state: StateInline, start: number, first: number): void {
  const labelEnd = state.md.helpers.parseLinkLabel(state, start, true);
  const tail = state.src.slice(labelEnd + 1, state.pos);
  if (labelEnd < 0 || tail.startsWith("(")) return;
  const open = state.tokens.findIndex((token, at) => at >= first && token.type === "link_open");
  if (open < 0) return;
  const label = tail.length > 2 ? tail.slice(1, -1) : state.src.slice(start + 1, labelEnd);
  const reference: LinkReference = { tail, label, text: linkText(state.tokens, open), href: String(state.tokens[open].attrGet("href") ?? "") };
  state.tokens[open].attrSet(REFERENCE_ATTRIBUTE, JSON.stringify(reference));
}

const prepared = new WeakSet<MarkdownIt>();

/** Makes markdown-it note on each reference link how it was written (see noteReference). */
export function keepReferenceForms(markdownIt: MarkdownIt): void {
  if (prepared.has(markdownIt)) return;
  prepared.add(markdownIt);
  const rules = (markdownIt.inline.ruler as unknown as { __rules__: { name: string; fn: InlineRule }[] }).__rules__;
  const link = rules.find((rule) => rule.name === "link")?.fn;
  if (!link) return;
  markdownIt.inline.ruler.at("link", (state, silent) => {
    const start = state.pos;
    const first = state.tokens.length;
    if (!link(state, silent)) return false;
    if (!silent) noteReference(state, start, first);
    return true;
  });
}

/** The reference a rendered link element was written as, or null. */
export function parseReference(element: HTMLElement): LinkReference | null {
  const value = element.getAttribute(REFERENCE_ATTRIBUTE);
  if (!value) return null;
  try {
    const reference = JSON.parse(value) as LinkReference;
    return typeof reference.tail === "string" && typeof reference.label === "string" && typeof reference.text === "string" ? reference : null;
  } catch {
    return null;
  }
}

/** The text of the link `mark` that ends before child `index` of `parent`. */
function textBefore(parent: ProseNode, index: number, mark: Mark): string {
  let text = "";
  for (let at = index - 1; at >= 0 && mark.isInSet(parent.child(at).marks); at--) text = parent.child(at).textContent + text;
  return text;
}

interface SerializerState {
  inAutolink?: boolean;
}

/** Whether the link `mark` over child `index` of `parent` is its own address, written `<address>`. */
function isPlainAddress(mark: Mark, parent: ProseNode, index: number): boolean {
  const href = mark.attrs.href as string;
  if (!/^[a-z][\w.+-]*:/i.test(href)) return false;
  const content = parent.child(index);
  if (!content.isText || content.text !== href || content.marks[content.marks.length - 1] !== mark) return false;
  return index === parent.childCount - 1 || !mark.isInSet(parent.child(index + 1).marks);
}

const inlineTail = (mark: Mark) => {
  const href = (mark.attrs.href as string).replace(/[()"]/g, "\\$&");
  const title = mark.attrs.title as string | null;
  return `](${href}${title ? ` "${title.replace(/"/g, '\\"')}"` : ""})`;
};

function referenceOf(mark: Mark): LinkReference | null {
  const reference = mark.attrs.reference as LinkReference | null;
  return reference && reference.href === mark.attrs.href ? reference : null;
}

/**
 * How links are written: as references where they were read from one (see above), else as the
 * Markdown serializer writes them, `<address>` or `[text](address "title")`.
 */
export const linkWriting = {
  open(state: SerializerState, mark: Mark, parent: ProseNode, index: number): string {
    state.inAutolink = !referenceOf(mark) && isPlainAddress(mark, parent, index);
    return state.inAutolink ? "<" : "[";
  },
  close(state: SerializerState, mark: Mark, parent: ProseNode, index: number): string {
    const autolink = state.inAutolink;
    state.inAutolink = undefined;
    if (autolink) return ">";
    const reference = referenceOf(mark);
    if (!reference) return inlineTail(mark);
    const keepsForm = reference.tail.length > 2 || textBefore(parent, index, mark) === reference.text;
    return keepsForm ? `]${reference.tail}` : `][${reference.label}]`;
  },
  mixable: true,
};
