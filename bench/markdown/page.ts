// The code the benchmark runs inside the real window: the program's Markdown rendering (and its
// two stages, for the breakdown) and a bare markdown-it with its default options, bundled into
// one script the benchmark hands to the page.
import MarkdownIt from "markdown-it";
import { sharedMarkdownIt } from "../../ui/src/markdown/markdownIt";
import { renderMarkdownHtml } from "../../ui/src/markdown/render";
import { sanitizeRenderedHtml } from "../../ui/src/markdown/sanitize";

const bare = new MarkdownIt();

(window as unknown as Record<string, unknown>).__markdownBench = {
  ours: (text: string) => renderMarkdownHtml(text).length,
  bare: (text: string) => bare.render(text).length,
  markup: (text: string) => sharedMarkdownIt().render(text),
  sanitize: (html: string) => sanitizeRenderedHtml(html).length,
};
