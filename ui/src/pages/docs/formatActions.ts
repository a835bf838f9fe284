// The formatting actions of both editors: one table says, per action, its button and what it
// does to Markdown source. The source edits are pure functions of the text and the selection,
// so the source editor only applies their result; the WYSIWYG editor has its own column in
// wysiwygFormat.ts, keyed by the same names.
import type { IconRole } from "../../components/icons";

export type FormatActionName =
  | "h1" | "h2" | "h3"
  | "bold" | "italic" | "strike" | "inlineCode"
  | "bulletList" | "orderedList" | "taskList" | "blockquote" | "codeBlock"
  | "table" | "link" | "math" | "mermaid" | "hr" | "insertDateTime";

/** What an action does to Markdown source around the selection. */
export type SourceEdit =
  | { kind: "linePrefix"; prefix: string }
  | { kind: "wrap"; open: string; close?: string; placeholder?: string }
  | { kind: "block"; text: string }
  | { kind: "text"; text: () => string };

/** A button of the formatting row; its tooltip is the catalogue text `docs.format.<name>`. */
export interface FormatAction {
  name: FormatActionName;
  /** Text shown on the button; an icon role replaces it where set. */
  label: string;
  icon?: IconRole;
  source: SourceEdit;
}

export const TABLE_BLOCK = "| 列 A | 列 B |\n| --- | --- |\n| 内容 | 内容 |";
export const MATH_BLOCK = "$$\n\\frac{a}{b} + \\sqrt{c}\n$$";
export const MERMAID_SOURCE = "graph TD\n  A[开始] --> B[结束]";
export const DEFAULT_WRAP_PLACEHOLDER = "文本";

/** Local time as yyyy-MM-dd HH:mm:ss (24-hour clock). */
export function formatDateTime(date: Date): string {
  const two = (value: number) => String(value).padStart(2, "0");
  return (
    `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())} ` +
    `${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}`
  );
}

export const FORMAT_GROUPS: FormatAction[][] = [
  [
    { name: "h1", label: "H1", source: { kind: "linePrefix", prefix: "# " } },
    { name: "h2", label: "H2", source: { kind: "linePrefix", prefix: "## " } },
    { name: "h3", label: "H3", source: { kind: "linePrefix", prefix: "### " } },
  ],
  [
    { name: "bold", label: "B", source: { kind: "wrap", open: "**" } },
    { name: "italic", label: "I", source: { kind: "wrap", open: "*" } },
    { name: "strike", label: "S", source: { kind: "wrap", open: "~~" } },
    { name: "inlineCode", label: "`", source: { kind: "wrap", open: "`" } },
  ],
  [
    { name: "bulletList", label: "•", source: { kind: "linePrefix", prefix: "- " } },
    { name: "orderedList", label: "1.", source: { kind: "linePrefix", prefix: "1. " } },
    { name: "taskList", label: "☑", source: { kind: "linePrefix", prefix: "- [ ] " } },
    { name: "blockquote", label: "❝", source: { kind: "linePrefix", prefix: "> " } },
    { name: "codeBlock", label: "{ }", source: { kind: "block", text: "```\n\n```" } },
  ],
  [
    { name: "table", label: "▦", source: { kind: "block", text: TABLE_BLOCK } },
    { name: "link", label: "", icon: "link", source: { kind: "wrap", open: "[", close: "](https://)", placeholder: "链接文字" } },
    { name: "math", label: "", icon: "sigma", source: { kind: "block", text: MATH_BLOCK } },
    { name: "mermaid", label: "", icon: "workflow", source: { kind: "block", text: "```mermaid\n" + MERMAID_SOURCE + "\n```" } },
    { name: "hr", label: "—", source: { kind: "block", text: "---" } },
    { name: "insertDateTime", label: "", icon: "clock", source: { kind: "text", text: () => formatDateTime(new Date()) } },
  ],
];

export const FORMAT_ACTIONS: ReadonlyMap<FormatActionName, FormatAction> = new Map(
  FORMAT_GROUPS.flat().map((action) => [action.name, action]),
);

export function isFormatActionName(name: string): name is FormatActionName {
  return FORMAT_ACTIONS.has(name as FormatActionName);
}

/** A selection in a text: `from` <= `to`, both offsets in UTF-16 units. */
export interface TextSelection {
  from: number;
  to: number;
}

/**
 * One edit of a text: replacements given in the positions of the text before the edit (sorted,
 * not overlapping) and the selection afterwards, in positions of the text after it.
 */
export interface TextEdit {
  changes: { from: number; to: number; insert: string }[];
  selection: { anchor: number; head: number };
}

/** Replaces the selection (or the placeholder for an empty one) by open + text + close; selects the text. */
export function wrapSelection(
  text: string,
  selection: TextSelection,
  open: string,
  close: string = open,
  placeholder: string = DEFAULT_WRAP_PLACEHOLDER,
): TextEdit {
  const inner = selection.from === selection.to ? placeholder : text.slice(selection.from, selection.to);
  const start = selection.from + open.length;
  return {
    changes: [{ from: selection.from, to: selection.to, insert: open + inner + close }],
    selection: { anchor: start, head: start + inner.length },
  };
}

function lineStartsBetween(text: string, from: number, to: number): number[] {
  const starts = [text.lastIndexOf("\n", from - 1) + 1];
  for (let at = text.indexOf("\n", from); at !== -1 && at < to; at = text.indexOf("\n", at + 1)) {
    starts.push(at + 1);
  }
  return starts;
}

/**
 * On every line from the selection's first to its last: removes `prefix` when all of them start
 * with it, otherwise inserts it at the start of each (also where it is already there).
 */
export function toggleLinePrefix(text: string, selection: TextSelection, prefix: string): TextEdit {
  const starts = lineStartsBetween(text, selection.from, selection.to);
  const removing = starts.every((start) => text.startsWith(prefix, start));
  const changes = starts.map((start) =>
    removing ? { from: start, to: start + prefix.length, insert: "" } : { from: start, to: start, insert: prefix },
  );
  const shift = (position: number) =>
    starts.filter((start) => start <= position).reduce((moved, start) => {
      if (!removing) return moved + prefix.length;
      return moved - Math.min(prefix.length, position - start);
    }, position);
  return { changes, selection: { anchor: shift(selection.from), head: shift(selection.to) } };
}

/** Replaces the selection by `insert`, cursor after it. */
export function insertText(selection: TextSelection, insert: string): TextEdit {
  const end = selection.from + insert.length;
  return { changes: [{ from: selection.from, to: selection.to, insert }], selection: { anchor: end, head: end } };
}

/** Inserts a line break, `block` and a line break after the end of the line holding the selection's end. */
export function insertBlock(text: string, selection: TextSelection, block: string): TextEdit {
  const lineEnd = text.indexOf("\n", selection.to);
  const at = lineEnd === -1 ? text.length : lineEnd;
  const insert = `\n${block}\n`;
  return { changes: [{ from: at, to: at, insert }], selection: { anchor: at + insert.length, head: at + insert.length } };
}

/** The source edit of an action applied to a text and its selection. */
export function sourceEditFor(action: FormatActionName, text: string, selection: TextSelection): TextEdit {
  const edit = FORMAT_ACTIONS.get(action)!.source;
  switch (edit.kind) {
    case "linePrefix":
      return toggleLinePrefix(text, selection, edit.prefix);
    case "wrap":
      return wrapSelection(text, selection, edit.open, edit.close, edit.placeholder);
    case "block":
      return insertBlock(text, selection, edit.text);
    case "text":
      return insertText(selection, edit.text());
  }
}

/** The text after an edit (changes in ascending order). */
export function applyTextEdit(text: string, edit: TextEdit): string {
  let result = "";
  let at = 0;
  for (const change of edit.changes) {
    result += text.slice(at, change.from) + change.insert;
    at = change.to;
  }
  return result + text.slice(at);
}
