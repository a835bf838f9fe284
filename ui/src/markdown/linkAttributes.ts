// Link and image attributes of rendered notes: web links open outside the app, anchors scroll
// the note, every other link is a note or file link that the rendered view resolves itself;
// images load lazily.
import type { MarkdownIt } from "markdown-it";

const WEB_LINK = /^https?:\/\//i;

export function linkAttributesPlugin(md: MarkdownIt): void {
  const renderLinkOpen = md.renderer.rules.link_open ?? ((tokens, idx, options, _env, self) => self.renderToken(tokens, idx, options));
  md.renderer.rules.link_open = (tokens, idx, options, env, self) => {
    const token = tokens[idx];
    const href = String(token.attrGet("href") ?? "");
    if (WEB_LINK.test(href)) {
      token.attrSet("target", "_blank");
      token.attrSet("rel", "noreferrer noopener");
      token.attrJoin("class", "external-link");
    } else if (href.startsWith("#")) {
      token.attrJoin("class", "anchor-link");
    } else {
      token.attrJoin("class", "internal-link");
      token.attrSet("data-href", href);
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
