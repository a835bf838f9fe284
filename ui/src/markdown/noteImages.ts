// The images of a note: a relative address is looked up beside the note, a root-relative one at
// the repository's root, and both are drawn from the back end's image route, which serves image
// files of the active repository only. Web addresses (and any other address with a scheme) stay
// as written. An address that climbs out of the repository is never asked for: the image shows
// its alt text, as it does when the route has no such image. A picture written into the note as a
// data: address is drawn from the back end too, which checks it as it checks files. An image the
// route refuses to hand to the engine (too many pixels, an SVG too costly to draw) shows its alt
// text with the reason.
import type { MarkdownIt } from "markdown-it";
import { translateCurrent } from "../i18n/locales";
import { escapeHtml } from "./escapeHtml";

/** Where the back end serves a repository's images, by their "/"-separated path inside it. */
export const NOTE_IMAGE_ROUTE = "/dataapi/image/";
/**
 * Where the back end serves a picture written into a note as a data: address, by the address: it
 * checks the picture as it checks files, and the engine gets the bytes it checked. No data:
 * picture of a note reaches the engine any other way.
 */
export const INLINE_IMAGE_ROUTE = "/dataapi/inline-image/";

/**
 * Where a note's relative images are looked up: the note's path inside its repository, or null
 * when the note lies outside any repository (its relative images cannot be shown).
 */
export interface NoteImageBase {
  notePath: string | null;
}

/** Set on what the renderer shows in place of an image that cannot be drawn. */
export const IMAGE_UNAVAILABLE_CLASS = "image-unavailable";
/** Set on an image that failed to load, which is then hidden. */
const IMAGE_FAILED_CLASS = "image-failed";
/** Set on the reason beside the alt text of an image the route refused. */
const IMAGE_REFUSAL_CLASS = "image-refusal";

/** The status with which the image route refuses an image; the reply's text is the refusal's code. */
export const IMAGE_REFUSED_STATUS = 422;

const REFUSAL_MESSAGES: Readonly<Record<string, string>> = {
  "too-large": "docs.imageRefused.tooLarge",
  "too-many-pixels": "docs.imageRefused.tooManyPixels",
  "too-complex": "docs.imageRefused.tooComplex",
  unreadable: "docs.imageRefused.unreadable",
};

const HAS_SCHEME = /^[a-z][a-z0-9+.-]*:/i;

function decoded(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/**
 * The address an image written as `src` in the note at `base` is drawn from: a data: address from
 * the inline image route, any other address with a scheme (or protocol-relative) as written, the
 * image route for a path inside the repository, or null when the path leaves the repository (or
 * the note lies outside one). Without a base, a path stays as written.
 */
export function noteImageSource(src: string, base: NoteImageBase | undefined): string | null {
  const written = src.trim();
  if (/^data:/i.test(written)) return INLINE_IMAGE_ROUTE + encodeURIComponent(written);
  if (HAS_SCHEME.test(written) || written.startsWith("//") || base === undefined) return written;
  const path = decoded(written.split(/[?#]/, 1)[0]).replace(/\\/g, "/");
  if (base.notePath === null || path === "") return null;
  const parts = path.startsWith("/") ? [] : base.notePath.split("/").slice(0, -1);
  for (const part of path.split("/")) {
    if (part === "" || part === ".") continue;
    if (part !== "..") parts.push(part);
    else if (parts.pop() === undefined) return null;
  }
  return parts.length === 0 ? null : NOTE_IMAGE_ROUTE + parts.map(encodeURIComponent).join("/");
}

/** The render environment's part that this module reads. */
export interface NoteImagesEnv {
  imageBase?: NoteImageBase;
}

/** What stands in for an image that cannot be drawn: its alt text. */
export function unavailableImageHtml(alt: string): string {
  return `<span class="${IMAGE_UNAVAILABLE_CLASS}">${escapeHtml(alt)}</span>`;
}

/** The same stand-in as an element of `owner`, the alt text set as text. */
export function unavailableImageElement(alt: string, owner: Document = document): HTMLElement {
  const standIn = owner.createElement("span");
  standIn.className = IMAGE_UNAVAILABLE_CLASS;
  standIn.textContent = alt;
  return standIn;
}

/**
 * Rewrites image addresses by the render environment's `imageBase` (see noteImageSource), and
 * marks an image that stands alone in its paragraph, which alone may be shown as a block.
 */
export function noteImagesPlugin(md: MarkdownIt): void {
  const renderImage = md.renderer.rules.image;
  md.renderer.rules.image = (tokens, idx, options, env, self) => {
    const token = tokens[idx];
    if (tokens.length === 1) token.attrJoin("class", "image-alone");
    const { imageBase } = (env ?? {}) as NoteImagesEnv;
    const written = String(token.attrGet("src") ?? "");
    const src = noteImageSource(written, imageBase);
    if (src === null) return unavailableImageHtml(self.renderInlineAsText(token.children ?? [], options, env));
    // The token keeps the address as written: the same tokens may be rendered again.
    token.attrSet("src", src);
    try {
      return renderImage ? renderImage(tokens, idx, options, env, self) : self.renderToken(tokens, idx, options);
    } finally {
      token.attrSet("src", written);
    }
  };
}

/**
 * The catalogue key of why the image route refused the image at `address`, or null for an
 * address off the route and for any other failure. The route is asked again, and the reply is
 * dropped as soon as its status tells that it is no refusal.
 */
export async function imageRefusalMessage(address: string): Promise<string | null> {
  const url = new URL(address, window.location.href);
  const onRoute = url.pathname.startsWith(NOTE_IMAGE_ROUTE) || url.pathname.startsWith(INLINE_IMAGE_ROUTE);
  if (url.origin !== window.location.origin || !onRoute) return null;
  const controller = new AbortController();
  try {
    const reply = await fetch(url, { signal: controller.signal });
    if (reply.status !== IMAGE_REFUSED_STATUS) return null;
    return REFUSAL_MESSAGES[(await reply.text()).trim()] ?? null;
  } catch {
    return null;
  } finally {
    controller.abort();
  }
}

async function addRefusalReason(address: string, standIn: HTMLElement): Promise<void> {
  const message = await imageRefusalMessage(address);
  if (message === null) return;
  const reason = document.createElement("span");
  reason.className = IMAGE_REFUSAL_CLASS;
  reason.textContent = translateCurrent(message);
  standIn.append(reason);
}

/**
 * Shows the alt text beside an image that failed to load (a missing file, or one the remote
 * service does not have), and hides the image. The image stays in place, marked failed. When the
 * image route refused the image, the reason follows the alt text once the route has said it, which
 * the answer waits for.
 */
export async function showAltTextInstead(image: HTMLImageElement): Promise<void> {
  if (image.classList.contains(IMAGE_FAILED_CLASS)) return;
  image.classList.add(IMAGE_FAILED_CLASS);
  const standIn = unavailableImageElement(image.alt);
  image.after(standIn);
  await addRefusalReason(image.src, standIn);
}

/** Shows the alt text of every image under `root` that fails to load; answers the function that stops it. */
export function showAltTextOfFailedImages(root: HTMLElement): () => void {
  const onError = (event: Event) => {
    if (event.target instanceof HTMLImageElement) void showAltTextInstead(event.target);
  };
  // Load errors do not bubble: they are caught on their way down.
  root.addEventListener("error", onError, true);
  return () => root.removeEventListener("error", onError, true);
}
