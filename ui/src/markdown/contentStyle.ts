// What a note's own `style` attribute may keep. A note styles its own text and boxes (colours,
// fonts, alignment, borders, spacing, sizes, the relative offsets that typeset formulas use); it
// never takes a box out of the flow (fixed, sticky or absolute position), stacks above the window
// (z-index), sizes by the window, or makes the page fetch an address (url(), image-set() and every
// other function but colours and arithmetic). Declarations are kept by an allow list, so a property
// the list does not name is dropped, whatever it is. What a kept declaration draws outside the
// note's box is clipped by the box (markdown.css).

const KEPT_PROPERTIES = new Set([
  "color", "background", "background-color", "opacity",
  "font", "font-family", "font-size", "font-style", "font-weight", "font-variant", "line-height",
  "letter-spacing", "word-spacing", "white-space", "word-break", "overflow-wrap", "word-wrap",
  "text-align", "text-decoration", "text-decoration-line", "text-decoration-color", "text-decoration-style",
  "text-decoration-thickness", "text-transform", "text-indent", "vertical-align",
  "border", "border-top", "border-right", "border-bottom", "border-left", "border-color", "border-style",
  "border-width", "border-radius", "border-collapse", "border-spacing",
  "border-top-color", "border-right-color", "border-bottom-color", "border-left-color",
  "border-top-style", "border-right-style", "border-bottom-style", "border-left-style",
  "border-top-width", "border-right-width", "border-bottom-width", "border-left-width",
  "margin", "margin-top", "margin-right", "margin-bottom", "margin-left",
  "padding", "padding-top", "padding-right", "padding-bottom", "padding-left",
  "width", "height", "min-width", "min-height", "max-width", "max-height", "box-sizing",
  "display", "float", "clear", "overflow", "overflow-x", "overflow-y",
  "position", "top", "right", "bottom", "left", "text-shadow",
  "list-style", "list-style-type", "list-style-position", "table-layout", "caption-side", "empty-cells",
  "flex", "flex-direction", "flex-wrap", "flex-grow", "flex-shrink", "flex-basis",
  "justify-content", "align-items", "align-self", "gap", "row-gap", "column-gap",
  // SVG drawn in a note
  "fill", "fill-opacity", "stroke", "stroke-width", "stroke-opacity", "stroke-dasharray",
  "stroke-linecap", "stroke-linejoin", "text-anchor", "dominant-baseline",
]);

// Colours and arithmetic; any other function (url, image-set, expression, attr, env, var...) is refused.
const KEPT_FUNCTIONS = new Set(["rgb", "rgba", "hsl", "hsla", "hwb", "lab", "lch", "oklab", "oklch", "color", "calc", "min", "max", "clamp"]);
const FUNCTION = /([a-z-]*)\s*\(/gi;
// Escapes can spell any name ("\75 rl(" is url(); "@import" and markup have no place in a value.
const REFUSED_CHARACTERS = /[\\@<>]/;
// Lengths relative to the window, not to the note.
const WINDOW_UNIT = /\d\s*[sld]?v(?:w|h|i|b|min|max)\b/i;
// A box may be offset where it stands, never lifted out of the flow.
const KEPT_POSITIONS = new Set(["static", "relative"]);
const PROPERTY_NAME = /^[a-z-]+$/;

function valueIsHarmless(property: string, value: string): boolean {
  if (value === "" || REFUSED_CHARACTERS.test(value) || WINDOW_UNIT.test(value)) return false;
  for (const [, name] of value.matchAll(FUNCTION)) if (!KEPT_FUNCTIONS.has(name.toLowerCase())) return false;
  return property !== "position" || KEPT_POSITIONS.has(value.toLowerCase());
}

/** `text` cut at each ";" outside quotes and parentheses. */
function declarations(text: string): string[] {
  const parts: string[] = [];
  let depth = 0;
  let quote = "";
  let start = 0;
  for (let index = 0; index < text.length; index++) {
    const character = text[index];
    if (quote !== "") {
      if (character === quote) quote = "";
    } else if (character === '"' || character === "'") quote = character;
    else if (character === "(") depth++;
    else if (character === ")") depth = Math.max(0, depth - 1);
    else if (character === ";" && depth === 0) {
      parts.push(text.slice(start, index));
      start = index + 1;
    }
  }
  parts.push(text.slice(start));
  return parts;
}

function declarationIsHarmless(declaration: string): boolean {
  const colon = declaration.indexOf(":");
  if (colon < 0) return false;
  const property = declaration.slice(0, colon).trim().toLowerCase();
  return PROPERTY_NAME.test(property) && KEPT_PROPERTIES.has(property) && valueIsHarmless(property, declaration.slice(colon + 1).trim());
}

/**
 * The declarations of a `style` attribute's value that only style the element itself: the value
 * as written (trimmed) when every declaration is kept, else the kept ones (trimmed) joined by ";";
 * "" when none is left. Comments are dropped first, so that they cannot split a name the checks
 * look for.
 */
export function harmlessStyle(style: string): string {
  const withoutComments = style.replace(/\/\*[\s\S]*?(?:\*\/|$)/g, " ");
  const written = declarations(withoutComments).filter((declaration) => declaration.trim() !== "");
  const kept = written.filter(declarationIsHarmless);
  return kept.length === written.length ? withoutComments.trim() : kept.map((declaration) => declaration.trim()).join(";");
}
