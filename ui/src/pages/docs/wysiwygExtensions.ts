// The WYSIWYG editor's schema and behaviour: the basic nodes and marks, images, tables, task
// lists and highlighted code blocks, with Markdown as the stored form.
import { Extension, Node, type AnyExtension, type Attributes } from "@tiptap/core";
import BaseCodeBlock from "@tiptap/extension-code-block";
import Link from "@tiptap/extension-link";
import { TaskItem, TaskList } from "@tiptap/extension-list";
import { TableKit } from "@tiptap/extension-table";
import { Placeholder } from "@tiptap/extensions";
import StarterKit from "@tiptap/starter-kit";
import { common, createLowlight } from "lowlight";
import type { MarkdownIt } from "markdown-it";
import taskListPlugin from "markdown-it-task-lists";
import { Markdown } from "tiptap-markdown";
import type { MarkType, Node as ProseNode } from "@tiptap/pm/model";
import { Plugin, TextSelection } from "@tiptap/pm/state";
import { tableWikiLinksPlugin } from "../../markdown/tableWikiLinks";
import { codeBlockView } from "./codeBlockView";
import { codeHighlightPlugin } from "./codeHighlight";
import type { NoteImageBase } from "../../markdown/noteImages";
import { RawFormulas } from "./rawFormulas";
import { TypedText } from "./typedText";
import { noteImageNode } from "./wysiwygImage";
import { InlinePreviews } from "./wysiwygPreviews";
import { FarBlockBoxes, keepReferenceForms, linkWriting, parseReference, SourceCut } from "./wysiwygSource";
import { SoftBreaks } from "./softBreaks";
import { CurrentFindMatch } from "./currentMatch";
import { FocusInPlace } from "./focusInPlace";

export const WYSIWYG_PLACEHOLDER = "开始书写吧…";

/** Text nodes written to Markdown exactly as typed: formulas, wiki links and the like stay as written. */
const PlainText = Node.create({
  name: "text",
  group: "inline",
  addStorage() {
    return {
      markdown: {
        serialize(state: { text(text: string, escape?: boolean): void }, node: ProseNode) {
          state.text(node.text ?? "", false);
        },
      },
    };
  },
});

// How the Markdown extension reads code blocks and task lists from rendered HTML, written here
// (the extension would use the same by default) because the WYSIWYG loader runs each extension's
// parse hooks itself (see wysiwygSource/loadedSource). The code block's hook works on the elements: the
// extension's own writes the whole note's HTML out and parses it again.

/** Drops the line break that ends a code block's text, as the Markdown source has it. */
function trimCodeBlockEnds(element: HTMLElement): void {
  for (const code of element.querySelectorAll("pre > code")) {
    const last = code.lastChild;
    if (code.nextSibling !== null || last?.nodeType !== 3 /* Node.TEXT_NODE */) continue;
    const text = last.nodeValue ?? "";
    if (text.endsWith("\n")) last.nodeValue = text.slice(0, -1);
  }
}

const codeBlockParsing = {
  setup(this: { options: { languageClassPrefix?: string } }, markdownIt: MarkdownIt) {
    markdownIt.set({ langPrefix: this.options.languageClassPrefix ?? "language-" });
  },
  updateDOM: trimCodeBlockEnds,
};

const taskListParsing = {
  setup(markdownIt: MarkdownIt) {
    markdownIt.use(taskListPlugin);
  },
  // A list is a task list only when every item is a task: the editor's task list holds nothing
  // else, and read as one, a list that mixes plain items and tasks gained an empty task before its
  // plain items. Such a list is read as plain lists and task lists of its runs of items.
  updateDOM(element: HTMLElement) {
    for (const list of element.querySelectorAll(".contains-task-list")) {
      const items = [...list.children].filter((child) => child.localName === "li");
      if (items.every((item) => item.classList.contains("task-list-item"))) list.setAttribute("data-type", "taskList");
    }
  },
};

const taskItemParsing = {
  updateDOM(element: HTMLElement) {
    for (const item of element.querySelectorAll(".task-list-item")) {
      const input = item.querySelector("input");
      item.setAttribute("data-type", "taskItem");
      if (input) {
        item.setAttribute("data-checked", String(input.checked));
        input.remove();
      }
    }
  },
};

const ReadTaskList = TaskList.extend({
  addStorage() {
    return { ...this.parent?.(), markdown: { parse: taskListParsing } };
  },
});

/**
 * Task items without the visually hidden copy of their text that the checkbox's label carries:
 * the checkbox keeps that text as its accessible name (aria-label). Each copy is an absolutely
 * positioned box, and with one per task item the engine laid out thousands of them again on
 * every keystroke in a long note.
 */
const TaskItemWithoutHiddenText = TaskItem.extend({
  addStorage() {
    return { ...this.parent?.(), markdown: { parse: taskItemParsing } };
  },
  addNodeView() {
    const render = this.parent?.();
    if (!render) return null;
    return (props) => {
      const view = render(props);
      view.dom.querySelector(":scope > label > span")?.remove();
      return view;
    };
  },
});

/** Wiki links with an alias stay one cell in a table, as in the rendered views. */
const TableWikiLinks = Extension.create({
  name: "tableWikiLinks",
  addStorage() {
    return { markdown: { parse: { setup: tableWikiLinksPlugin } } };
  },
});

/**
 * Links recognised while typing, whose mark does not grow with text typed at its end: a character
 * typed after a link is the user's text, not part of the link (else `<https://a.b>` followed by a
 * typed letter could only be saved as a link whose text is no longer its address). Reference
 * links are written back as references.
 */
const TypedLink = Link.extend({
  inclusive: () => false,
  addAttributes() {
    return { ...this.parent?.(), reference: { default: null, rendered: false, parseHTML: parseReference } };
  },
  addStorage() {
    return { ...this.parent?.(), markdown: { serialize: linkWriting, parse: { setup: keepReferenceForms } } };
  },
  addProseMirrorPlugins() {
    return [...(this.parent?.() ?? []), plainAfterLink(this.type)];
  },
});

/**
 * Text typed right after a link keeps only the marks that go on past the link: a link's text that
 * ends in code (`[Using \`auto\`](#using-auto)`) would else pass the code on to what follows it,
 * written as a code span of its own.
 */
function plainAfterLink(link: MarkType): Plugin {
  return new Plugin({
    appendTransaction(transactions, _old, state) {
      if (state.storedMarks || !transactions.some((transaction) => transaction.selectionSet || transaction.docChanged)) return null;
      const cursor = state.selection instanceof TextSelection ? state.selection.$cursor : null;
      const before = cursor?.nodeBefore;
      if (!cursor || !before || !link.isInSet(before.marks)) return null;
      const after = cursor.nodeAfter?.marks ?? [];
      const marks = cursor.marks();
      const kept = marks.filter((mark) => mark.isInSet(after));
      return kept.length === marks.length ? null : state.tr.setStoredMarks(kept);
    },
  });
}

/** Starter marks whose code may sit in a link's text, as in Markdown; no other mark goes with code. */
const StarterMarks = StarterKit.extend({
  addExtensions() {
    return (this.parent?.() ?? []).map((extension) => (extension.name === "code" ? extension.extend({ excludes: "bold italic strike underline code" }) : extension));
  },
});

const lowlight = createLowlight(common);
const HIGHLIGHT_FALLBACK_LANGUAGE = "plaintext";

const CodeBlock = BaseCodeBlock.extend({
  // A block without a language stays without one in the Markdown; only highlighting falls back.
  addAttributes() {
    const inherited: Attributes = this.parent?.() ?? {};
    return { ...inherited, language: { ...inherited.language, default: null } };
  },
  addNodeView() {
    return codeBlockView;
  },
  addStorage() {
    return { ...this.parent?.(), markdown: { parse: codeBlockParsing } };
  },
  addProseMirrorPlugins() {
    return [...(this.parent?.() ?? []), codeHighlightPlugin(this.name, lowlight, HIGHLIGHT_FALLBACK_LANGUAGE)];
  },
}).configure({ HTMLAttributes: { class: "codeblock-plain" } });

/** The editor's extensions; the note's images are looked up at `imageBase` (as written without one). */
export function wysiwygExtensions(imageBase?: NoteImageBase): AnyExtension[] {
  return [
    StarterMarks.configure({
      text: false,
      codeBlock: false,
      trailingNode: false,
      heading: { levels: [1, 2, 3, 4, 5, 6] },
      link: false,
    }),
    TypedLink.configure({ openOnClick: false, autolink: true, HTMLAttributes: { rel: "noreferrer noopener", target: null } }),
    PlainText,
    CodeBlock,
    noteImageNode(imageBase),
    TableKit.configure({ table: { resizable: false, HTMLAttributes: { class: "md-table" } } }),
    ReadTaskList,
    TaskItemWithoutHiddenText.configure({ nested: true }),
    Placeholder.configure({ placeholder: WYSIWYG_PLACEHOLDER }),
    Markdown.configure({
      html: true,
      tightLists: true,
      tightListClass: "tight",
      bulletListMarker: "-",
      linkify: false,
      breaks: false,
      transformPastedText: true,
      transformCopiedText: true,
    }),
    RawFormulas,
    TableWikiLinks,
    SoftBreaks,
    SourceCut,
    FarBlockBoxes,
    InlinePreviews,
    CurrentFindMatch,
    FocusInPlace,
    TypedText,
  ];
}
