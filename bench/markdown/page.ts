// The code the benchmark runs inside the real window: the program's Markdown rendering, its
// parsing stage (for the breakdown), the whole-document sanitiser over its output (to check that
// the HTML built safe is what that pass would leave) and a bare markdown-it with its default
// options, bundled into one script the benchmark hands to the page.
import MarkdownIt from "markdown-it";
import { sharedMarkdownIt } from "../../ui/src/markdown/markdownIt";
import { renderMarkdownHtml } from "../../ui/src/markdown/render";
import { sanitizeRenderedHtml } from "../../ui/src/markdown/sanitize";
import { parsedRenderedHtml } from "../../ui/src/testing/renderedMarkup";

const bare = new MarkdownIt();

(window as unknown as Record<string, unknown>).__markdownBench = {
  ours: (text: string) => renderMarkdownHtml(text).length,
  bare: (text: string) => bare.render(text).length,
  parse: (text: string) => sharedMarkdownIt().parse(text, {}).length,
  sanitizeWhole: (text: string) => sanitizeRenderedHtml(sharedMarkdownIt().render(text)).length,
  sameAsSanitizedWhole: (text: string) =>
    parsedRenderedHtml(renderMarkdownHtml(text)) === parsedRenderedHtml(sanitizeRenderedHtml(sharedMarkdownIt().render(text))),
};
