// The plain text of rendered note HTML, as the engine's copy of it reads, taken without styling or
// layout: those are what a long note is kept out of the page for (see slicedNoteView.ts). Blocks
// begin on lines of their own, paragraphs and headings are set apart by a blank line, table cells
// by tabs, white space outside code blocks runs together, and what the view does not show as text
// (the visual half of a formula, which repeats its MathML, and a formula's source) is left out.

// Elements that stand on lines of their own.
const BLOCKS = new Set([
  "address", "article", "aside", "blockquote", "dd", "details", "div", "dl", "dt", "figcaption", "figure", "footer",
  "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr", "li", "ol", "p", "pre", "section", "summary", "table", "tr", "ul",
]);
// Blocks set apart from the next by a blank line.
const PARAGRAPHS = new Set(["p", "h1", "h2", "h3", "h4", "h5", "h6"]);
// Elements whose text the view does not show.
const UNSHOWN = new Set(["annotation", "annotation-xml", "script", "style", "template", "title"]);
// A formula shown as a block of its own is a span set to display as a block.
const BLOCK_CLASSES = ["katex-display"];

/** A run of text (kept as written inside a code block), or the least number of line breaks wanted there. */
type Piece = { text: string; kept: boolean } | number;

function breaksOf(element: Element): number {
  const name = element.localName;
  if (PARAGRAPHS.has(name)) return 2;
  return BLOCKS.has(name) || BLOCK_CLASSES.some((name) => element.classList.contains(name)) ? 1 : 0;
}

function collect(node: Node, kept: boolean, pieces: Piece[]): void {
  if (node.nodeType === Node.TEXT_NODE) {
    const text = (node as Text).data;
    pieces.push(kept ? { text, kept } : { text: text.replace(/[ \t\n\r\f]+/g, " "), kept });
    return;
  }
  if (!(node instanceof Element)) {
    for (const child of node.childNodes) collect(child, kept, pieces);
    return;
  }
  const name = node.localName;
  if (UNSHOWN.has(name) || node.getAttribute("aria-hidden") === "true") return;
  if (name === "br") {
    pieces.push({ text: "\n", kept: true });
    return;
  }
  const breaks = breaksOf(node);
  if (breaks > 0) pieces.push(breaks);
  for (const child of node.childNodes) collect(child, kept || name === "pre", pieces);
  if ((name === "td" || name === "th") && node.nextElementSibling !== null) pieces.push({ text: "\t", kept: true });
  if (breaks > 0) pieces.push(breaks);
}

/** Drops the spaces, then at most one line break, that `parts` end with: a line ends there. */
function endLine(parts: string[]): void {
  while (parts.length > 0) {
    const last = parts[parts.length - 1].replace(/ +$/, "");
    if (last === "") parts.pop();
    else {
      parts[parts.length - 1] = last.endsWith("\n") ? last.slice(0, -1) : last;
      return;
    }
  }
}

/** The text of `root` (an element or a fragment of rendered HTML) as described above. */
export function renderedText(root: Node): string {
  const pieces: Piece[] = [];
  collect(root, false, pieces);
  const parts: string[] = [];
  // Line breaks wanted before the next text; none before the first text, none after the last.
  let breaks = 0;
  for (const piece of pieces) {
    if (typeof piece === "number") {
      if (parts.length > 0) breaks = Math.max(breaks, piece);
      continue;
    }
    let run = piece.text;
    // Collapsed white space neither begins a line or a cell nor doubles.
    if (!piece.kept && (breaks > 0 || parts.length === 0 || /[ \t\n]$/.test(parts[parts.length - 1]))) run = run.replace(/^ /, "");
    if (run === "") continue;
    if (breaks > 0) {
      endLine(parts);
      parts.push("\n".repeat(breaks));
      breaks = 0;
    }
    parts.push(run);
  }
  endLine(parts);
  return parts.join("");
}
