// Heading ids: each heading gets the slug of its inline source as its id, repeats numbered
// ("intro", "intro-1") so that every outline entry scrolls to its own heading. The headings are
// also listed in the render environment, so that the outline needs no parse of its own.
import type { Env, MarkdownIt } from "markdown-it";
import { SlugCounter, headingSlug } from "./slug";

/** A heading as parsed: its tag ("h1"…"h6"), its inline source and the id it carries. */
export interface ParsedHeading {
  tag: string;
  source: string;
  id: string;
}

/** The render environment's part that the heading rule fills. */
export interface HeadingsEnv extends Env {
  /** The note's headings in order, set by every parse. */
  headings?: ParsedHeading[];
}

export function headingIdsPlugin(md: MarkdownIt): void {
  md.core.ruler.push("heading_ids", (state) => {
    const slugs = new SlugCounter();
    const headings: ParsedHeading[] = [];
    state.tokens.forEach((token, index) => {
      if (token.type !== "heading_open") return;
      const inline = state.tokens[index + 1];
      const source = inline?.type === "inline" ? inline.content : "";
      const id = slugs.next(headingSlug(source));
      token.attrSet("id", id);
      headings.push({ tag: token.tag, source, id });
    });
    (state.env as HeadingsEnv).headings = headings;
  });
}
