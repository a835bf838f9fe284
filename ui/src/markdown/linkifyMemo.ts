// Web addresses in plain text: linkify-it's scans with its Unicode-wide patterns are the most
// expensive step of parsing a note, so texts that cannot hold an address are never scanned; the
// normalisation of every link address, which runs the address through a URL parser and a punycode
// encoder, is kept by address across renders.
//
// Most of a scan's time goes to checking what follows each scheme: that check's pattern is tens
// of kilobytes of Unicode classes and bounded repeats, which the page's engine runs at about a
// tenth of a millisecond a call, and markdown-it makes it up to four times for every address (the
// paragraph's test, the text run's test and match, the inline rule's match at the scheme). So the
// check's answers are kept by the few characters it can depend on, shared by all four calls, by
// every repeat of the address and by later renders. The scans themselves are cheap beside it, and
// keeping their answers by whole paragraph cost more in hashing and memory than it saved.
import type { MarkdownIt, Token } from "markdown-it";
import { memoize } from "./memoize";
import { ruleNamed } from "./rules";

// Enough for the distinct link addresses of a long note.
const ADDRESSES_KEPT = 20000;
// The "//" scheme's check looks this far back before the address for a ":" or a "/".
const SCHEME_CHECK_LOOKS_BACK = 3;

// markdown-it's linkify finds an address only after one of its schemes ("http:", "https:",
// "ftp:", "mailto:", "//") or, as an e-mail address, around an "@": it looks for bare host names
// only with fuzzy links on, which markdown-it leaves off. A text without a colon, "//" or "@"
// holds no address.
const MIGHT_HOLD_ADDRESS = /[:@]|\/\//;

/**
 * Gives the instance a linkify whose `test`, `match` and `matchAtStart` answer at once for texts
 * that cannot hold an address, and whose checks of what follows a scheme are kept by address.
 * markdown-it's linkify rule runs only over the inline blocks with a text run outside links that
 * may hold an address. The instance's linkify must keep markdown-it's settings (its schemes, no fuzzy links).
 */
export function linkifyMemoPlugin(md: MarkdownIt): void {
  const linkify = md.linkify;
  const kept: MarkdownIt["linkify"] = Object.create(linkify);
  kept.testSchemaAt = schemaChecksKeptByAddress(linkify);
  kept.test = onlyWhereAddressMayBe(linkify.test.bind(kept), false);
  kept.match = onlyWhereAddressMayBe(linkify.match.bind(kept), null);
  kept.matchAtStart = onlyWhereAddressMayBe(linkify.matchAtStart.bind(kept), null);
  md.linkify = kept;
  onlyParagraphsThatMayHoldAddresses(md);
}

/**
 * Whether a text run of `children` outside every link may hold an address. The inline rule has
 * already made links of the addresses that follow a scheme, and the text of each such link is its
 * address: looking inside links would send nearly every paragraph with an address to the rule.
 */
function mayHoldAddressOutsideLinks(children: readonly Token[]): boolean {
  let linkDepth = 0;
  for (const token of children) {
    if (token.type === "link_open") linkDepth++;
    else if (token.type === "link_close") linkDepth--;
    else if (linkDepth === 0 && token.type === "text" && MIGHT_HOLD_ADDRESS.test(token.content)) return true;
  }
  return false;
}

/**
 * Runs markdown-it's linkify rule over the inline blocks with a text run outside links that may
 * hold an address: it turns addresses into links in such text runs only, so the other blocks come
 * out as they went in, and their whole source need not be scanned first. Each block's tokens are
 * looked at as the inline parser leaves them: the same walk over every block once the whole note
 * was parsed cost three to five times as much in the page's engine, its tokens no longer fresh in
 * the processor's cache. Between the two, the task-list rule only takes a checkbox's mark out of
 * a text run, which cannot add an address.
 */
function onlyParagraphsThatMayHoldAddresses(md: MarkdownIt): void {
  // The token lists (an inline block's children, or an image's description) that may hold one.
  const mayHoldAddress = new WeakSet<Token[]>();
  const parseInline = md.inline.parse.bind(md.inline);
  md.inline.parse = (source, instance, env, tokens) => {
    parseInline(source, instance, env, tokens);
    if (mayHoldAddressOutsideLinks(tokens)) mayHoldAddress.add(tokens);
  };
  const linkifyRule = ruleNamed(md.core.ruler, "linkify").fn;
  md.core.ruler.at("linkify", (state) => {
    const tokens = state.tokens;
    state.tokens = tokens.filter((token) => token.type === "inline" && token.children !== null && mayHoldAddress.has(token.children));
    try {
      linkifyRule(state);
    } finally {
      state.tokens = tokens;
    }
  });
}

/**
 * linkify-it's `testSchemaAt` (the length of the address that `schema` starts at `pos`, 0 for
 * none), its answers kept by the part of the text they depend on: from a few characters before
 * the address up to and including the first white-space or control character after `pos`. No
 * address holds such a character, and none of linkify-it's look-aheads reads on past one.
 */
function schemaChecksKeptByAddress(linkify: MarkdownIt["linkify"]): MarkdownIt["linkify"]["testSchemaAt"] {
  const addressEnd = new RegExp(linkify.re.src_ZCc, "g");
  const keptCheck = memoize(
    (around: string, schema: string, at: number) => linkify.testSchemaAt(around, schema, at),
    (around, schema, at) => `${schema.toLowerCase()}\n${at}\n${around}`,
    ADDRESSES_KEPT,
  );
  return (text, schema, pos) => {
    const start = Math.max(0, pos - SCHEME_CHECK_LOOKS_BACK);
    addressEnd.lastIndex = pos;
    const end = addressEnd.exec(text)?.index ?? text.length;
    return keptCheck(text.slice(start, end + 1), schema, pos - start);
  };
}

/** `scan`, answering `none` without scanning a text that cannot hold an address. */
function onlyWhereAddressMayBe<T>(scan: (text: string) => T, none: T): (text: string) => T {
  return (text) => (MIGHT_HOLD_ADDRESS.test(text) ? scan(text) : none);
}

/**
 * Keeps the normalised form of link addresses and link texts by address: markdown-it normalises
 * the address of every link, autolink and linkified address it parses.
 */
export function linkAddressMemoPlugin(md: MarkdownIt): void {
  md.normalizeLink = memoize(md.normalizeLink.bind(md), (url: string) => url, ADDRESSES_KEPT);
  md.normalizeLinkText = memoize(md.normalizeLinkText.bind(md), (url: string) => url, ADDRESSES_KEPT);
}
