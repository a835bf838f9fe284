// Link and image attributes of rendered notes: web links open outside the app, anchors scroll
// the note, every other link is a note or file link that the rendered view resolves itself;
// images load lazily.
import type { MarkdownIt } from "markdown-it";

const WEB_LINK = /^https?:\/\//i;

/** The attributes a link to `href` gets besides its address; a class joins the link's own. */
export function linkAttributesOf(href: string): [name: string, value: string][] {
  if (WEB_LINK.test(href)) return [["target", "_blank"], ["rel", "noreferrer noopener"], ["class", "external-link"]];
  if (href.startsWith("#")) return [["class", "anchor-link"]];
  return [["class", "internal-link"], ["data-href", href]];
}

export function linkAttributesPlugin(md: MarkdownIt): void {
  const renderLinkOpen = md.renderer.rules.link_open ?? ((tokens, idx, options, _env, self) => self.renderToken(tokens, idx, options));
  md.renderer.rules.link_open = (tokens, idx, options, env, self) => {
    const token = tokens[idx];
    for (const [name, value] of linkAttributesOf(String(token.attrGet("href") ?? ""))) {
      if (name === "class") token.attrJoin(name, value);
      else token.attrSet(name, value);
    }
    return renderLinkOpen(tokens, idx, options, env, self);
  };

  const renderImage = md.renderer.rules.image;
  md.renderer.rules.image = (tokens, idx, options, env, self) => {
    const token = tokens[idx];
    if (token.attrGet("loading") === null) token.attrSet("loading", "lazy");
    return renderImage ? renderImage(tokens, idx, options, env, self) : self.renderToken(tokens, idx, options);
  };
}
