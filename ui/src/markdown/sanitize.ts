// The sanitiser between rendered Markdown and the page: notes may hold raw HTML, and nothing in
// them may run script or reach the command bridge.
import DOMPurify, { type Config } from "dompurify";

const RENDERED_MARKDOWN: Config = {
  USE_PROFILES: { html: true, svg: true, svgFilters: true, mathMl: true },
  ADD_ATTR: ["target", "rel", "id", "align", "colspan", "rowspan", "start"],
  FORBID_TAGS: ["script", "iframe", "object", "embed", "form"],
  FORBID_ATTR: ["onerror", "onload", "onclick", "onmouseover", "formaction"],
  ALLOW_DATA_ATTR: true,
};

/** The HTML with every script, event handler, frame, plug-in, form and unsafe URL removed. */
export function sanitizeRenderedHtml(html: string): string {
  return DOMPurify.sanitize(html, RENDERED_MARKDOWN);
}
