// Markdown text to the HTML that the page may show.
import { sharedMarkdownIt } from "./markdownIt";
import { sanitizeRenderedHtml } from "./sanitize";

/** The note's HTML, rendered by the shared instance and sanitised. */
export function renderMarkdownHtml(markdown: string): string {
  return sanitizeRenderedHtml(sharedMarkdownIt().render(markdown));
}
