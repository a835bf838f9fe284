// The WYSIWYG editor's Markdown, written block by block. The Markdown serializer's cost grows
// faster than the note (it copies its whole output for every bold or italic run), so a long note
// is written one top-level block at a time, and a block that has not changed since the last
// write (ProseMirror keeps unchanged nodes as the same objects) is taken from a cache. The
// result is the same text the serializer writes for the whole document.
import type { Editor } from "@tiptap/core";
import type { Node as ProseNode } from "@tiptap/pm/model";

interface MarkdownSerializer {
  serialize(document: ProseNode): string;
}

interface MarkdownStorage {
  serializer: MarkdownSerializer;
}

/**
 * A block's Markdown split where its closing line breaks start: between blocks only `text` counts,
 * the breaks only after the last block.
 */
interface WrittenBlock {
  text: string;
  closingBreaks: string;
}

const blocks = new WeakMap<ProseNode, WrittenBlock>();
const prepared = new WeakSet<MarkdownSerializer>();

/**
 * The serializer builds its node and mark tables from the editor's extensions on every call;
 * they never change for an editor, so they are built once and kept on the serializer.
 */
function prepare(serializer: MarkdownSerializer): MarkdownSerializer {
  if (prepared.has(serializer)) return serializer;
  const tables = serializer as unknown as { nodes: unknown; marks: unknown };
  Object.defineProperty(serializer, "nodes", { value: tables.nodes });
  Object.defineProperty(serializer, "marks", { value: tables.marks });
  prepared.add(serializer);
  return serializer;
}

const LISTS = new Set(["bulletList", "orderedList", "taskList"]);

/** Two lists of one kind side by side are written apart from each other only in context. */
function hasAdjacentLists(doc: ProseNode): boolean {
  let previous: string | null = null;
  let adjacent = false;
  doc.forEach((block) => {
    const type = block.type.name;
    if (LISTS.has(type) && type === previous) adjacent = true;
    previous = type;
  });
  return adjacent;
}

// What the editor's tables carry only while shown: their class and the widths of their columns.
// A table the serializer cannot write as Markdown (a cell spanning columns) is written as the
// editor shows it, and none of that belongs in a note.
const SHOWN_TABLE_MARKUP = / class="md-table"| style="min-width: \d+px;"|<colgroup>(?:<col[^>]*>)*<\/colgroup>/g;

/** `markdown` without the editor's own markup of tables written as HTML. */
export function withoutShownMarkup(markdown: string): string {
  return markdown.includes('<table class="md-table"') ? markdown.replace(SHOWN_TABLE_MARKUP, "") : markdown;
}

function serializerOf(editor: Editor): MarkdownSerializer | null {
  const storage = (editor.storage as unknown as Record<string, MarkdownStorage | undefined>).markdown;
  return storage ? prepare(storage.serializer) : null;
}

/** The editor's Markdown: its serializer's, or its plain text when it has none. */
export function markdownOf(editor: Editor): string {
  const serializer = serializerOf(editor);
  if (!serializer) return editor.getText();
  const { doc } = editor.state;
  if (hasAdjacentLists(doc)) return withoutShownMarkup(serializer.serialize(doc));
  const texts: string[] = [];
  let closingBreaks = "";
  doc.forEach((block) => {
    const written = blocks.get(block) ?? writeBlock(serializer, doc, block);
    texts.push(written.text);
    closingBreaks = written.closingBreaks;
  });
  // Blocks are separated by one blank line; a block's own closing line breaks (a table's) only
  // count at the very end.
  return texts.join("\n\n") + closingBreaks;
}

/**
 * The serializer's writing of one top-level block of the editor's documents, in a document of its
 * own and without its closing line breaks; the editor's plain text of it when it has none.
 */
export function blockMarkdown(editor: Editor, block: ProseNode): string {
  const serializer = serializerOf(editor);
  if (!serializer) return block.textContent;
  return (blocks.get(block) ?? writeBlock(serializer, editor.state.doc, block)).text;
}

/** Writes one top-level block of `doc` as the serializer writes it in a document of its own, and keeps it. */
function writeBlock(serializer: MarkdownSerializer, doc: ProseNode, block: ProseNode): WrittenBlock {
  const markdown = withoutShownMarkup(serializer.serialize(doc.type.create(null, block)));
  const text = markdown.replace(/\n+$/, "");
  const written = { text, closingBreaks: markdown.slice(text.length) };
  blocks.set(block, written);
  return written;
}
