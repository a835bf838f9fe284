// A soft line break (a single line break inside a paragraph) reads in the WYSIWYG editor as the
// white space it is, as in the rendered views. markdown-it writes it as a bare line break, and the
// Markdown extension drops a line break that starts the text after an element, taking it for the
// one markdown-it puts after its own tags: a break right after a link, bold text, code or an
// autolink vanished, and "the page\nfor details" read "the pagefor details". Written with a space
// before it, the break survives, and the editor reads the two as one space, as it reads every
// other soft break; the note's own bytes are never written from this (see keptSource).
import { Extension } from "@tiptap/core";
import type { MarkdownIt } from "markdown-it";

const SOFT_BREAK_HTML = " \n";

const prepared = new WeakSet<MarkdownIt>();

function renderSoftBreaksAsSpace(markdownIt: MarkdownIt): void {
  if (prepared.has(markdownIt)) return;
  prepared.add(markdownIt);
  markdownIt.renderer.rules.softbreak = () => SOFT_BREAK_HTML;
}

export const SoftBreaks = Extension.create({
  name: "softBreaks",
  addStorage() {
    return { markdown: { parse: { setup: renderSoftBreaksAsSpace } } };
  },
});
