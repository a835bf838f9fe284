// Export to PDF: the HTML the rendered view (or the WYSIWYG surface) shows, else the note's text
// rendered afresh without its front matter, printed under the note's name.
import { preferViewHandle } from "../../documents/documentHandles";
import { printMarkdown, renderMarkdownHtml, splitFrontMatter } from "../../markdown";
import type { NoteImageBase } from "../../markdown/noteImages";

export const UNTITLED_TITLE = "未命名文档";

export function exportDocumentPdf(content: string, name: string | null, imageBase?: NoteImageBase): void {
  const root = preferViewHandle()?.getPrintRoot?.();
  const html = root ? root.innerHTML : renderMarkdownHtml(splitFrontMatter(content).body, imageBase);
  printMarkdown(name || UNTITLED_TITLE, html);
}
