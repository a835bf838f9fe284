// What a click on a link inside an AI answer does. An answer's text may have been steered by a
// prompt hidden in a note, so its links reach notes and web pages only: never one of the app's own
// pages ("#/settings" would move the main window to its settings), and never by the webview's own
// navigation.
import { EXTERNAL_SCHEME, isDocumentLink } from "../../links/linkTargets";

export type AnswerLink =
  | { kind: "wiki"; target: string }
  | { kind: "note"; href: string }
  | { kind: "web"; href: string }
  | { kind: "none" };

// Any address with a scheme of its own ("brenlo:", "javascript:", "data:"...).
const SCHEME = /^[a-z][a-z0-9+.-]*:/i;

/**
 * What a link written as `rawHref` opens: a web or mail address with the system, a relative
 * address the note it names; an anchor, a route of the app, a protocol-relative address, another
 * scheme or an asset, nothing.
 */
export function answerLinkOfHref(rawHref: string): AnswerLink {
  const href = rawHref.trim();
  if (EXTERNAL_SCHEME.test(href)) return { kind: "web", href };
  if (href === "" || href.startsWith("#") || href.startsWith("//") || SCHEME.test(href)) return { kind: "none" };
  return isDocumentLink(href) ? { kind: "note", href } : { kind: "none" };
}

/** The link clicked at `target` (a wiki link or an anchor around it), or null outside any link. */
export function answerLinkAt(target: Element): AnswerLink | null {
  const wikiLink = target.closest("[data-wikilink]");
  if (wikiLink) return { kind: "wiki", target: wikiLink.getAttribute("data-wikilink") ?? "" };
  const anchor = target.closest("a");
  return anchor ? answerLinkOfHref(anchor.getAttribute("href") ?? "") : null;
}
