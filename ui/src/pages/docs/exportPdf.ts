// Export to PDF: the HTML the rendered view (or the WYSIWYG surface) shows, else the note's text
// rendered afresh without its front matter, printed under the note's name.
import { preferViewHandle } from "../../documents/documentHandles";
import { printMarkdown, renderDiagramBlocks, renderMarkdownHtml, splitFrontMatter } from "../../markdown";
import type { NoteImageBase } from "../../markdown/noteImages";

export const UNTITLED_TITLE = "未命名文档";

/** Prints the note; settles once it has gone to the print dialog. */
export async function exportDocumentPdf(content: string, name: string | null, imageBase?: NoteImageBase): Promise<void> {
  const root = preferViewHandle()?.getPrintRoot?.();
  // A copy made for printing (the rendered view's) also holds the parts of a long note the view
  // has not shown, whose diagrams are drawn first; a view's own element is printed as it shows.
  if (root && !root.isConnected) await renderDiagramBlocks(root);
  const html = root ? root.innerHTML : renderMarkdownHtml(splitFrontMatter(content).body, imageBase);
  printMarkdown(name || UNTITLED_TITLE, html);
}
