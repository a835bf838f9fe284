// Wiki links between notes: [[target]], [[target|alias]] and embeds ![[target]]. They render as
// anchors that the rendered view opens itself (href "#", the target in data-wikilink); embeds are
// not resolved and show as a missing-embed marker.
import type { MarkdownIt, StateInline } from "markdown-it";
import { escapeHtml } from "./escapeHtml";
import { sanitizedAttributeHtml } from "./sanitize";

// An optional "!", then "[[", the inner text (no square bracket, no line break), "]]". A backslash
// before either opening bracket escapes the whole link. Sticky, so that it matches in place at the
// parser's position without copying the rest of the text.
const WIKI_LINK = /(!?)(\\?)\[(\\?)\[([^[\]\r\n]+)\]\]/y;

function wikiLinkRule(md: MarkdownIt) {
  return (state: StateInline, silent: boolean): boolean => {
    const first = state.src.charCodeAt(state.pos);
    if (first !== 0x21 /* ! */ && first !== 0x5b /* [ */ && first !== 0x5c /* \ */) return false;
    WIKI_LINK.lastIndex = state.pos;
    const match = WIKI_LINK.exec(state.src);
    if (!match) return false;
    const [whole, bang, escapeOuter, escapeInner, inner] = match;
    if (!silent) pushWikiLink(md, state, { whole, embed: bang === "!", escaped: escapeOuter !== "" || escapeInner !== "", inner });
    state.pos += whole.length;
    return true;
  };
}

interface WikiLinkMatch {
  whole: string;
  embed: boolean;
  escaped: boolean;
  inner: string;
}

function pushWikiLink(md: MarkdownIt, state: StateInline, link: WikiLinkMatch): void {
  if (link.escaped) {
    state.push("text", "", 0).content = link.whole;
    return;
  }
  const bar = link.inner.indexOf("|");
  const target = (bar < 0 ? link.inner : link.inner.slice(0, bar)).trim();
  const alias = bar < 0 ? "" : link.inner.slice(bar + 1).trim();
  if (!md.validateLink(target)) {
    state.push("text", "", 0).content = link.inner;
    return;
  }
  if (link.embed) {
    state.push("wikilink_embed", "span", 0).content = link.whole;
    return;
  }
  const token = state.push("wikilink", "a", 0);
  token.attrSet("data-wikilink", target);
  token.content = alias || target;
}

/** Adds the wiki-link rule, ahead of backslash escapes so that it sees an escaping backslash. */
export function wikiLinksPlugin(md: MarkdownIt): void {
  md.inline.ruler.before("escape", "wikilink", wikiLinkRule(md));
  md.renderer.rules.wikilink = (tokens, idx) => {
    const token = tokens[idx];
    const target = sanitizedAttributeHtml("a", "data-wikilink", String(token.attrGet("data-wikilink") ?? ""));
    return `<a href="#" class="wikilink"${target}>${escapeHtml(token.content)}</a>`;
  };
  md.renderer.rules.wikilink_embed = (tokens, idx) =>
    `<span class="wikilink-embed wikilink-embed--missing">${escapeHtml(tokens[idx].content)}</span>`;
}
