// Heading ids: each heading gets the slug of its inline source as its id, repeats numbered
// ("intro", "intro-1") so that every outline entry scrolls to its own heading. The headings are
// also listed in the render environment, with their text as the reader sees it, so that the
// outline needs no parse of its own.
import type { Env, MarkdownIt, Token } from "markdown-it";
import { SlugCounter, headingSlug } from "./slug";

/** A heading as parsed: its tag ("h1"…"h6"), its plain text, the id it carries and its first line (from 0). */
export interface ParsedHeading {
  tag: string;
  text: string;
  id: string;
  line: number;
}

/**
 * The text of parsed inline tokens as the rendered heading shows it: markers, link addresses and
 * inline HTML tags left out, code spans and formulas as written, images by their alt text, wiki
 * links by their alias or target. Parsing decides what is markup, so an "_" inside a word or a
 * code span stays.
 */
function plainText(tokens: readonly Token[]): string {
  return tokens
    .map((token) => {
      if (token.children) return plainText(token.children);
      switch (token.type) {
        case "softbreak":
        case "hardbreak":
          return " ";
        case "html_inline":
          return "";
        case "math_inline":
        case "math_inline_block":
          return `${token.markup}${token.content}${token.markup}`;
        case "wikilink_embed":
          return token.content.replace(/^!\[\[|\]\]$/g, "");
        default:
          return token.content;
      }
    })
    .join("");
}

/** A heading's inline tokens as one line of plain text. */
function headingText(inline: Token | undefined): string {
  return plainText(inline?.children ?? []).replace(/\s+/g, " ").trim();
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
      const parsed = inline?.type === "inline" ? inline : undefined;
      const id = slugs.next(headingSlug(parsed?.content ?? ""));
      token.attrSet("id", id);
      headings.push({ tag: token.tag, text: headingText(parsed), id, line: token.map?.[0] ?? 0 });
    });
    (state.env as HeadingsEnv).headings = headings;
  });
}
