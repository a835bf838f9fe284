// Images in the WYSIWYG editor: inline nodes, so that an image written inside a sentence stays in
// it, drawn from the note's repository as the rendered view draws them. The node keeps the
// address as written; only what the editor shows is drawn from the image route.
import Image from "@tiptap/extension-image";
import type { Node as ProseNode } from "@tiptap/pm/model";
import { noteImageSource, showAltTextInstead, unavailableImageElement, type NoteImageBase } from "../../markdown/noteImages";

/** What the editor shows for an image node: the image, or its alt text when it cannot be drawn. */
export function drawnImage(node: ProseNode, imageBase: NoteImageBase | undefined): HTMLElement {
  const { src, alt, title, width, height } = node.attrs as Record<string, string | null>;
  const wrapper = document.createElement("span");
  wrapper.className = "wysiwyg-image";
  const address = noteImageSource(src ?? "", imageBase);
  if (!address) {
    wrapper.append(unavailableImageElement(alt ?? ""));
    return wrapper;
  }
  const image = document.createElement("img");
  image.alt = alt ?? "";
  if (title) image.title = title;
  if (width) image.setAttribute("width", width);
  if (height) image.setAttribute("height", height);
  image.addEventListener("error", () => void showAltTextInstead(image), { once: true });
  image.src = address;
  wrapper.append(image);
  return wrapper;
}

/** The editor's image node for a note at `imageBase` (addresses as written without one). */
export function noteImageNode(imageBase: NoteImageBase | undefined) {
  return Image.extend({
    addNodeView() {
      return ({ node }) => ({ dom: drawnImage(node, imageBase) });
    },
  }).configure({ inline: true, allowBase64: true });
}
