// Text placed into the HTML that the renderer builds by hand.

const ENTITIES: Record<string, string> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" };
const SPECIAL = /[&<>"]/;
const EACH_SPECIAL = /[&<>"]/g;

/** Escapes `&`, `<`, `>` and `"`: safe as element text and inside double-quoted attributes. */
export function escapeHtml(text: string): string {
  // A replacement through a function is slow in the page's engine even where nothing matches,
  // and most texts hold none of these characters.
  return SPECIAL.test(text) ? text.replace(EACH_SPECIAL, (char) => ENTITIES[char]) : text;
}
