// Export to PDF: the HTML the rendered view (or the WYSIWYG surface) shows, else the note's text
// rendered afresh without its front matter, printed under the note's name.
import { preferViewHandle } from "../../documents/documentHandles";
import { printMarkdown, renderMarkdownHtml, splitFrontMatter } from "../../markdown";

export const UNTITLED_TITLE = "未命名文档";

export function exportDocumentPdf(content: string, name: string | null): void {
  const root = preferViewHandle()?.getPrintRoot?.();
  const html = root ? root.innerHTML : renderMarkdownHtml(splitFrontMatter(content).body);
  printMarkdown(name || UNTITLED_TITLE, html);
}
