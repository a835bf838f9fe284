// Text placed into the HTML that the renderer builds by hand.

/**
 * An escaper of the characters that `entities` names. A replacement through a function is slow in
 * the page's engine even where nothing matches, and most texts hold none of these characters: such
 * a text comes back as it is, untouched.
 */
export function entityEscaper(entities: Readonly<Record<string, string>>): (text: string) => string {
  const characters = `[${Object.keys(entities).join("")}]`;
  const special = new RegExp(characters);
  const eachSpecial = new RegExp(characters, "g");
  return (text) => (special.test(text) ? text.replace(eachSpecial, (char) => entities[char]) : text);
}

/** Escapes `&`, `<`, `>` and `"`: safe as element text and inside double-quoted attributes. */
export const escapeHtml = entityEscaper({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" });
