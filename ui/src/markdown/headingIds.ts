// Heading ids: each heading gets the slug of its inline source as its id, repeats numbered
// ("intro", "intro-1") so that every outline entry scrolls to its own heading.
import type { MarkdownIt } from "markdown-it";
import { SlugCounter, headingSlug } from "./slug";

export function headingIdsPlugin(md: MarkdownIt): void {
  md.core.ruler.push("heading_ids", (state) => {
    const slugs = new SlugCounter();
    state.tokens.forEach((token, index) => {
      if (token.type !== "heading_open") return;
      const inline = state.tokens[index + 1];
      token.attrSet("id", slugs.next(headingSlug(inline?.type === "inline" ? inline.content : "")));
    });
  });
}
