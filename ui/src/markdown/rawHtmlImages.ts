// The pictures a note's own HTML shows, held to the rules of its Markdown pictures: an `<img>`
// takes its address as `![](...)` would (relative to the note, from the image route; a data:
// address from the inline image route, checked by the back end), and an `<svg>` written in the
// note is drawn as a picture of itself from the inline image route, so that it passes the same
// check as an SVG file before the engine draws it. Runs on the sanitiser's output (sanitize.ts).
import { INLINE_IMAGE_ROUTE, NOTE_IMAGE_ROUTE, noteImageSource, unavailableImageElement, type NoteImageBase } from "./noteImages";

const SVG_NAMESPACE = "http://www.w3.org/2000/svg";

/**
 * Gives the `<img>` element `image` the address its note draws it from (see noteImageSource);
 * answers the element that stands in its place, the alt text, when it cannot be drawn. Address
 * sets (`srcset`) are dropped: each of their addresses would load unchecked.
 */
export function drawNoteImageElement(image: Element, base: NoteImageBase | undefined): Element | null {
  image.removeAttribute("srcset");
  const src = image.getAttribute("src");
  // An address on the image routes was drawn by the Markdown renderer, or asks the routes anyway.
  if (src === null || src.startsWith(NOTE_IMAGE_ROUTE) || src.startsWith(INLINE_IMAGE_ROUTE)) return null;
  const address = noteImageSource(src, base);
  if (address !== null) {
    image.setAttribute("src", address);
    return null;
  }
  return unavailableImageElement(image.getAttribute("alt") ?? "", image.ownerDocument);
}

// What a picture of an inline SVG says when it cannot be drawn: its title, else "SVG".
function svgAltText(svg: Element): string {
  const title = [...svg.children].find((child) => child.localName === "title")?.textContent?.trim();
  return title || svg.getAttribute("aria-label")?.trim() || "SVG";
}

/** The outermost `<svg>` elements under `root`, each replaced by an `<img>` drawing it from the inline image route. */
export function drawInlineSvgsAsPictures(root: DocumentFragment): void {
  const outermost = [...root.querySelectorAll("svg")].filter(
    (svg) => svg.namespaceURI === SVG_NAMESPACE && svg.parentElement?.closest("svg") == null,
  );
  const serializer = new XMLSerializer();
  for (const svg of outermost) {
    const picture = svg.ownerDocument.createElement("img");
    picture.setAttribute("alt", svgAltText(svg));
    picture.setAttribute("class", "inline-svg");
    picture.setAttribute("src", noteImageSource(`data:image/svg+xml;charset=utf-8,${encodeURIComponent(serializer.serializeToString(svg))}`, undefined)!);
    svg.replaceWith(picture);
  }
}
