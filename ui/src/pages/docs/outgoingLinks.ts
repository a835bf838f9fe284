// The notes a note links to, as the properties panel lists them: wiki links and Markdown links
// outside code, in order and without repeats; web addresses, anchors and assets are left out.
import { isDocumentLink } from "../../links/linkTargets";

const FENCE = /^(```|~~~)/;
const INLINE_CODE = /`[^`\n]*`/g;
const WIKI_LINK = /(!?)\[\[([^\]|\n]+)(?:\|[^\]\n]*)?\]\]/g;
const MARKDOWN_LINK = /\[[^\]\n]*\]\(\s*<?([^)\s>]*)>?(?:\s+"[^"]*")?\s*\)/g;
const MARKDOWN_EXTENSION = /\.(md|markdown|mdown|mkd)$/i;

/** The text with fenced code blocks and inline code spans blanked out. */
function maskCode(markdown: string): string {
  let inFence = false;
  return markdown
    .split("\n")
    .map((line) => {
      if (FENCE.test(line.trimStart())) {
        inFence = !inFence;
        return "";
      }
      return inFence ? "" : line.replace(INLINE_CODE, (span) => " ".repeat(span.length));
    })
    .join("\n");
}

function isNoteTarget(target: string): boolean {
  return target !== "" && !target.startsWith("#") && isDocumentLink(target);
}

/** Link targets in order of appearance, each once. */
export function outgoingLinks(markdown: string): string[] {
  const masked = maskCode(markdown);
  const found: { at: number; target: string }[] = [];
  for (const match of masked.matchAll(WIKI_LINK)) {
    if (match[1] === "!") continue;
    const target = match[2].split("#")[0].trim();
    if (target) found.push({ at: match.index, target });
  }
  for (const match of masked.matchAll(MARKDOWN_LINK)) {
    if (isNoteTarget(match[1])) found.push({ at: match.index, target: match[1] });
  }
  found.sort((a, b) => a.at - b.at);
  return [...new Set(found.map((link) => link.target))];
}

/** How a target is shown: its file name without a Markdown extension. */
export function linkLabel(target: string): string {
  const name = target.split(/[?#]/)[0].split(/[\\/]/).pop() || target;
  return name.replace(MARKDOWN_EXTENSION, "");
}
