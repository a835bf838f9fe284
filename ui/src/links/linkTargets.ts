// What a link inside a note points at: a note of the repository (completed to a Markdown file and
// resolved against the open note) or something else (web and mail addresses, assets, downloads).

export const MARKDOWN_EXTENSIONS = [".md", ".markdown", ".mdown", ".mkd", ".txt"] as const;

/** Addresses opened with the system: a scheme of these followed by ":", any letter case. */
export const EXTERNAL_SCHEME = /^(https?|mailto|tel|ftp):/i;

const ASSET_EXTENSIONS = [
  ".png", ".jpg", ".jpeg", ".gif", ".svg", ".webp", ".bmp", ".ico", ".avif",
  ".mp4", ".mp3", ".wav", ".avi", ".mov", ".webm", ".flac", ".ogg",
  ".pdf", ".zip", ".rar", ".7z", ".doc", ".docx", ".xls", ".xlsx", ".ppt", ".pptx", ".km",
];

const DOWNLOAD_PATH = /^\/?(file\/download|attachment|download|file\/read)\b/i;

/** URI-decodes `text`; a malformed escape leaves it as it is. */
export function safeDecode(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/** The decoded href up to its first "?" or "#". */
export function linkPathPart(href: string): string {
  return safeDecode(href).split(/[?#]/, 1)[0];
}

/** The heading an href (or a wiki-link target) names: its decoded text after the first "#", trimmed; "" when it names none. */
export function linkFragment(href: string): string {
  const hash = href.indexOf("#");
  return hash < 0 ? "" : safeDecode(href.slice(hash + 1)).trim();
}

const endsWithAny = (path: string, extensions: readonly string[]) => {
  const lower = path.toLowerCase();
  return extensions.some((extension) => lower.endsWith(extension));
};

export const hasMarkdownExtension = (path: string) => endsWithAny(path, MARKDOWN_EXTENSIONS);

/**
 * Whether an href may name a note: not an external address, not protocol-relative ("//host"),
 * not a download path and not an asset (image, media, archive, office file, mind map).
 */
export function isDocumentLink(href: string): boolean {
  if (EXTERNAL_SCHEME.test(href) || href.startsWith("//")) return false;
  const path = linkPathPart(href);
  return !DOWNLOAD_PATH.test(path) && !endsWithAny(path, ASSET_EXTENSIONS);
}

/**
 * The href as a note file: unchanged when it already ends in a Markdown extension, otherwise
 * decoded, one trailing "/" dropped and ".md" added before any "?" or "#" tail.
 */
export function completeDocumentLink(href: string): string {
  if (hasMarkdownExtension(linkPathPart(href))) return href;
  const decoded = safeDecode(href);
  const tailAt = decoded.search(/[?#]/);
  const front = tailAt < 0 ? decoded : decoded.slice(0, tailAt);
  const tail = tailAt < 0 ? "" : decoded.slice(tailAt);
  return `${front.replace(/\/$/, "")}.md${tail}`;
}

/**
 * The path that `href` names next to the note at `notePath`: "." parts dropped, ".." removing the
 * part before it, "/" between parts (a drive prefix such as "C:" stays the first part).
 */
export function resolveAgainstNote(notePath: string, href: string): string {
  const normalised = notePath.replace(/\\/g, "/");
  const folder = normalised.slice(0, normalised.lastIndexOf("/") + 1);
  const parts: string[] = [];
  for (const part of (folder + safeDecode(href)).split("/")) {
    if (part === "" || part === ".") continue;
    if (part === "..") parts.pop();
    else parts.push(part);
  }
  const joined = parts.join("/");
  return normalised.startsWith("/") ? `/${joined}` : joined;
}

/** The note file a wiki-link target names, or nothing for an empty target: "sub/x#part" gives "sub/x.md". */
export function wikiTargetFile(target: string): string | null {
  const name = target.split("#", 1)[0].trim();
  if (name === "") return null;
  const file = hasMarkdownExtension(name) ? name : `${name}.md`;
  return file.replace(/^\//, "");
}
