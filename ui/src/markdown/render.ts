// Markdown text to the HTML that the page may show.
import { sharedMarkdownIt } from "./markdownIt";
import type { RenderEnv } from "./safeOutput";
import { sanitizeRenderedHtml } from "./sanitize";

/**
 * The note's HTML, rendered by the shared instance, as the sanitiser leaves it: a note holding raw
 * HTML is sanitised whole; any other note's HTML is built safe (see safeOutput.ts).
 */
export function renderMarkdownHtml(markdown: string): string {
  const env: RenderEnv = {};
  const html = sharedMarkdownIt().render(markdown, env);
  return env.holdsRawHtml ? sanitizeRenderedHtml(html) : html;
}
