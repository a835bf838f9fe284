// Syntax highlighting of code fences with highlight.js's common language set.
import hljs from "highlight.js/lib/common";
import { escapeHtml } from "./escapeHtml";
import { HtmlEmitter } from "./highlightEmitter";
import { memoize } from "./memoize";
import { sanitizedAttributeHtml } from "./sanitize";

/**
 * The markdown-it highlight function: a pre of class "hljs" (with data-lang when the fence names
 * a language) around a code element of class "language-<lang>". Code in a language that
 * highlight.js does not know, or that fails to highlight, is only escaped.
 */
export function highlightCode(code: string, language: string): string {
  const dataLang = language === "" ? "" : sanitizedAttributeHtml("pre", "data-lang", language);
  const codeClass = sanitizedAttributeHtml("code", "class", `language-${language}`);
  return `<pre class="hljs"${dataLang}><code${codeClass}>${highlightedOrEscaped(code, language)}</code></pre>`;
}

// The same HTML as highlight.js's own emitter, written without building a tree first.
hljs.configure({ __emitter: HtmlEmitter });

// Enough for every code block of a long note.
const HIGHLIGHTS_KEPT = 2000;

const highlightedOrEscaped = memoize(highlightOrEscape, (code, language) => `${language}\n${code}`, HIGHLIGHTS_KEPT);

function highlightOrEscape(code: string, language: string): string {
  if (language !== "" && hljs.getLanguage(language)) {
    try {
      return hljs.highlight(code, { language, ignoreIllegals: true }).value;
    } catch {
      // Fall back to the plain code below.
    }
  }
  return escapeHtml(code);
}
