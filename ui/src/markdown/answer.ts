// AI answers: Markdown rendered as a note is, shown without loading anything. An answer may have
// been steered by a prompt hidden in a note, and an image address it writes would be fetched the
// moment it streams in, carrying whatever the address holds away. So each image becomes a link
// with its alt text, which loads nothing until the user chooses to open it.
import { linkAttributesOf } from "./linkAttributes";
import { sharedMarkdownIt } from "./markdownIt";
import { sanitizeAnswerHtml } from "./sanitize";

/**
 * `html` with every img replaced by a link to its address showing its alt text (the address
 * when there is none); an image inside a link leaves its alt text to that link. Parsed in a
 * document of its own, where no image loads.
 */
export function imagesAsLinks(html: string): string {
  const page = new DOMParser().parseFromString(html, "text/html");
  for (const image of [...page.body.querySelectorAll("img")]) {
    const address = image.getAttribute("src")?.trim() ?? "";
    const text = image.getAttribute("alt")?.trim() || address;
    if (address === "" || image.parentElement?.closest("a")) {
      image.replaceWith(text);
      continue;
    }
    const link = page.createElement("a");
    link.setAttribute("href", address);
    for (const [name, value] of linkAttributesOf(address)) link.setAttribute(name, value);
    link.textContent = text;
    image.replaceWith(link);
  }
  return page.body.innerHTML;
}

/** The HTML an AI answer's Markdown shows as: sanitised, and holding nothing that loads an address. */
export function renderAnswerHtml(markdown: string): string {
  return sanitizeAnswerHtml(imagesAsLinks(sharedMarkdownIt().render(markdown, {})));
}
