// Compares rendered Markdown by what the page's parser makes of it, for the tests and the
// benchmark that check the HTML built safe against the whole-document sanitiser's output.

/**
 * `html` as the page's parser reads it and serialises it again, with KaTeX's MathML semantics
 * wrapper and TeX annotation unwrapped to their text: the sanitiser's MathML profile drops both
 * elements and keeps what they hold.
 */
export function parsedRenderedHtml(html: string): string {
  const template = document.createElement("template");
  template.innerHTML = html;
  for (const element of template.content.querySelectorAll("semantics, annotation")) element.replaceWith(...element.childNodes);
  template.content.normalize();
  return template.innerHTML;
}
