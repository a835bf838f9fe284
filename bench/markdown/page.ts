// The code the benchmark runs inside the real window: the program's Markdown rendering and a
// bare markdown-it with its default options, both bundled into one script the benchmark hands
// to the page.
import MarkdownIt from "markdown-it";
import { renderMarkdownHtml } from "../../ui/src/markdown/render";

const bare = new MarkdownIt();

(window as unknown as Record<string, unknown>).__markdownBench = {
  ours: (text: string) => renderMarkdownHtml(text).length,
  bare: (text: string) => bare.render(text).length,
};
