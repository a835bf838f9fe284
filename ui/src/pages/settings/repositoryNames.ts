// The rules a repository name must follow before it is sent: names become folder names on some
// systems, so the characters and names those refuse are refused here too.

const FORBIDDEN = new Set(["<", ">", ":", '"', "/", "\\", "|", "?", "*"]);

const isControl = (codePoint: number) => codePoint <= 0x1f || codePoint === 0x7f;

/**
 * The forbidden characters of `name`, each once in the order of first appearance: a control
 * character as "U+" and four upper-case hex digits, any other as itself.
 */
export function forbiddenNameChars(name: string): string[] {
  const found: string[] = [];
  for (const char of name) {
    const codePoint = char.codePointAt(0)!;
    const shown = isControl(codePoint) ? `U+${codePoint.toString(16).toUpperCase().padStart(4, "0")}` : char;
    if ((isControl(codePoint) || FORBIDDEN.has(char)) && !found.includes(shown)) found.push(shown);
  }
  return found;
}

const RESERVED = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\..*)?$/is;

/** "." or "..", a name ending in ".", or a reserved device name alone or with an extension. */
export function isUnsafeName(name: string): boolean {
  return name === "." || name === ".." || name.endsWith(".") || RESERVED.test(name);
}
