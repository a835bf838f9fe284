// Markdown text to the HTML that the page may show.
import { sharedMarkdownIt } from "./markdownIt";
import type { NoteImageBase, NoteImagesEnv } from "./noteImages";
import { keepRenderedHeadings } from "./outline";
import type { RenderEnv } from "./safeOutput";
import { sanitizeNoteHtml } from "./sanitize";

/**
 * The note's HTML, rendered by the shared instance, as the sanitiser leaves it: a note holding raw
 * HTML is sanitised whole; any other note's HTML is built safe (see safeOutput.ts). Its headings
 * are kept for `extractOutline` of the same text. With `imageBase`, the note's images are drawn
 * from its repository (see noteImages.ts), those of its raw HTML as well (see rawHtmlImages.ts).
 */
export function renderMarkdownHtml(markdown: string, imageBase?: NoteImageBase): string {
  const env: RenderEnv & NoteImagesEnv = { imageBase };
  const html = sharedMarkdownIt().render(markdown, env);
  keepRenderedHeadings(markdown, env.headings ?? []);
  return env.holdsRawHtml ? sanitizeNoteHtml(html, imageBase) : html;
}
