// The WYSIWYG editor's column of the formatting table: each action as an editor command chain.
import type { ChainedCommands, Editor } from "@tiptap/core";
import { formatDateTime, isFormatActionName, MERMAID_SOURCE, type FormatActionName } from "./formatActions";

type Step = (chain: ChainedCommands, editor: Editor) => ChainedCommands;

function applyLink(chain: ChainedCommands, editor: Editor): ChainedCommands {
  if (editor.state.selection.empty && !editor.isActive("link")) {
    return chain.insertContent({ type: "text", text: "链接", marks: [{ type: "link", attrs: { href: "https://" } }] });
  }
  return chain.extendMarkRange("link").setLink({ href: "https://" });
}

const WYSIWYG_STEPS: Record<FormatActionName, Step> = {
  h1: (chain) => chain.toggleHeading({ level: 1 }),
  h2: (chain) => chain.toggleHeading({ level: 2 }),
  h3: (chain) => chain.toggleHeading({ level: 3 }),
  bold: (chain) => chain.toggleBold(),
  italic: (chain) => chain.toggleItalic(),
  strike: (chain) => chain.toggleStrike(),
  inlineCode: (chain) => chain.toggleCode(),
  bulletList: (chain) => chain.toggleBulletList(),
  orderedList: (chain) => chain.toggleOrderedList(),
  taskList: (chain) => chain.toggleTaskList(),
  blockquote: (chain) => chain.toggleBlockquote(),
  codeBlock: (chain) => chain.toggleCodeBlock(),
  table: (chain) => chain.insertTable({ rows: 3, cols: 3, withHeaderRow: true }),
  link: applyLink,
  math: (chain) => chain.insertContent({ type: "text", text: "$E = mc^2$" }),
  mermaid: (chain) =>
    chain.insertContent({ type: "codeBlock", attrs: { language: "mermaid" }, content: [{ type: "text", text: MERMAID_SOURCE }] }),
  hr: (chain) => chain.setHorizontalRule(),
  insertDateTime: (chain) => chain.insertContent({ type: "text", text: formatDateTime(new Date()) }),
};

/** Applies a formatting action to the editor, focusing it first; unknown names do nothing. */
export function applyWysiwygFormat(editor: Editor, action: string): void {
  if (!isFormatActionName(action)) return;
  WYSIWYG_STEPS[action](editor.chain().focus(), editor).run();
}
