// Wrappers of the unsaved-note commands: the text typed into an open note and not saved yet, kept
// by the back end outside the repository, keyed by repository id and note path.
import { invokeCommand } from "../invoke";
import { invokeAndRead, type ReplyReader, type ReplyRecord } from "./replyReader";

export interface UnsavedNoteKey {
  repositoryId: string;
  path: string;
}

export interface UnsavedNoteSummary extends UnsavedNoteKey {
  size: number;
  /** Unix milliseconds of the keep. */
  keptAt: number;
  /** Whether a new page may open the note by itself to offer the text. */
  reopen: boolean;
}

export interface UnsavedNote extends UnsavedNoteKey {
  content: string;
  /** The hash (`textHash`) of the text the edits started from. */
  baseHash: string;
  keptAt: number;
  reopen: boolean;
}

/** The members every reply about a kept note has. */
function readKept(raw: ReplyRecord, reader: ReplyReader): UnsavedNoteKey & { keptAt: number; reopen: boolean } {
  return {
    repositoryId: reader.text(raw, "repository_id"),
    path: reader.text(raw, "path"),
    keptAt: reader.count(raw, "kept_at"),
    reopen: reader.flag(raw, "reopen"),
  };
}

function readSummary(value: unknown, reader: ReplyReader): UnsavedNoteSummary {
  const raw = reader.record(value, "未保存内容条目不是对象");
  return { ...readKept(raw, reader), size: reader.count(raw, "size") };
}

function readNote(value: unknown, reader: ReplyReader): UnsavedNote | null {
  if (value === null) return null;
  const raw = reader.record(value, "未保存内容不是对象");
  return { ...readKept(raw, reader), content: reader.text(raw, "content"), baseHash: reader.text(raw, "base_hash") };
}

/** Keeps `content` as the unsaved text of a note, replacing what was kept of it before. */
export async function keepUnsavedNote(key: UnsavedNoteKey, content: string, baseHash: string, reopen = true): Promise<void> {
  await invokeCommand("keep_unsaved_note", { ...key, content, baseHash, reopen });
}

export async function readUnsavedNote(key: UnsavedNoteKey): Promise<UnsavedNote | null> {
  return invokeAndRead("read_unsaved_note", { ...key }, readNote);
}

/** Every kept note, newest first. */
export async function listUnsavedNotes(): Promise<UnsavedNoteSummary[]> {
  return invokeAndRead("list_unsaved_notes", {}, (reply, reader) =>
    reader.array(reply, "未保存内容列表不是数组").map((note) => readSummary(note, reader)),
  );
}

export async function dropUnsavedNote(key: UnsavedNoteKey): Promise<void> {
  await invokeCommand("drop_unsaved_note", { ...key });
}
