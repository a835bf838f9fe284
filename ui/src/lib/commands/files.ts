// Wrappers of the local file, dialog and analysis commands.
import { errorMessage, invokeCommandOffThread } from "../invoke";
import { invokeAndRead, type ReplyReader, type ReplyRecord } from "./replyReader";

export interface FileEntry {
  name: string;
  path: string;
  relativePath: string;
  size: number;
  modifiedAt: string | null;
}

export interface FileListing {
  root: string;
  truncated: boolean;
  total: number;
  entries: FileEntry[];
}

export interface DocumentContent {
  path: string;
  name: string;
  content: string;
  size: number;
  modifiedAt: string | null;
  /** A local note's bytes as read ("<size>:<sha256>"); a save that names it never replaces a later change. */
  version?: string;
  /** False when a save may not replace the local note (its own or its folder's permission). */
  writable?: boolean;
}

export interface SavedDocument {
  path: string;
  name: string;
  size: number;
  savedAt: string;
  /** The version of the bytes written, for the next save. */
  version?: string;
}

/** The start of the back end's refusal of a save whose note another program changed since it was read. */
export const DOCUMENT_CHANGED_MARK = "文件已被其他程序修改";

/** Whether a failed save was refused because the note changed on disk since it was read. */
export function isDocumentChangedFailure(failure: unknown): boolean {
  return errorMessage(failure).includes(DOCUMENT_CHANGED_MARK);
}

export type DocumentKind = "markdown" | "km" | "mindmap";

/** The members every file record has: its path, its name and its size in bytes. */
function readFileMembers(raw: ReplyRecord, reader: ReplyReader): Pick<FileEntry, "path" | "name" | "size"> {
  return { path: reader.text(raw, "path"), name: reader.text(raw, "name"), size: reader.count(raw, "size") };
}

/** Reads one entry of a listing; a remote entry may lack its relative path, which is then its path. */
export function readFileEntry(value: unknown, reader: ReplyReader): FileEntry {
  const raw = reader.record(value, "文件条目不是对象");
  const file = readFileMembers(raw, reader);
  return {
    ...file,
    relativePath: reader.optionalText(raw, "relative_path") ?? file.path,
    modifiedAt: reader.optionalText(raw, "modified_at"),
  };
}

export function readDocumentContent(value: unknown, reader: ReplyReader): DocumentContent {
  const raw = reader.record(value);
  const document: DocumentContent = {
    ...readFileMembers(raw, reader),
    content: reader.text(raw, "content"),
    modifiedAt: reader.optionalText(raw, "modified_at"),
  };
  return { ...document, ...readVersion(raw, reader), ...readWritable(raw, reader) };
}

/** The version member a local reply carries; a remote reply has none. */
function readVersion(raw: ReplyRecord, reader: ReplyReader): { version?: string } {
  const version = reader.optionalText(raw, "version");
  return version === null ? {} : { version };
}

function readWritable(raw: ReplyRecord, reader: ReplyReader): { writable?: boolean } {
  const writable = reader.optionalFlag(raw, "writable");
  return writable === null ? {} : { writable };
}

function readListing(value: unknown, reader: ReplyReader): FileListing {
  const raw = reader.record(value);
  return {
    root: reader.text(raw, "root"),
    truncated: reader.flag(raw, "truncated"),
    total: reader.count(raw, "total"),
    entries: reader.list(raw, "entries").map((entry) => readFileEntry(entry, reader)),
  };
}

function readSavedDocument(value: unknown, reader: ReplyReader): SavedDocument {
  const raw = reader.record(value);
  return { ...readFileMembers(raw, reader), savedAt: reader.text(raw, "saved_at"), ...readVersion(raw, reader) };
}

/** A dialog's answer: the chosen path, or null when the user cancelled. */
function readChosenPath(value: unknown, reader: ReplyReader): string | null {
  if (value === null) return null;
  return typeof value === "string" ? value : reader.malformed("所选路径不是文本");
}

function listingArgs(root: string, ignore: string[], limit?: number): Record<string, unknown> {
  return limit === undefined ? { root, ignore } : { root, ignore, limit };
}

/** Lists the notes under `root`; the `limit` key is sent only when a limit is given. */
export async function listMarkdownFiles(root: string, ignore: string[], limit?: number): Promise<FileListing> {
  return invokeAndRead("list_markdown_files", listingArgs(root, ignore, limit), readListing);
}

export async function listKmFiles(root: string, ignore: string[], limit?: number): Promise<FileListing> {
  return invokeAndRead("list_km_files", listingArgs(root, ignore, limit), readListing);
}

export async function listFilesByType(root: string, extensions: string[]): Promise<Omit<FileEntry, "modifiedAt">[]> {
  const { entries } = await invokeAndRead("list_files_by_type", { root, extensions }, readListing);
  return entries.map(({ modifiedAt: _modifiedAt, ...entry }) => entry);
}

export async function readDocument(path: string): Promise<DocumentContent> {
  return invokeAndRead("read_document", { path }, readDocumentContent);
}

/**
 * Writes a note. With `expectedVersion` (the version its read gave) the back end refuses to replace
 * a file that changed since; `isDocumentChangedFailure` tells that refusal apart.
 */
export async function writeDocument(path: string, content: string, expectedVersion?: string): Promise<SavedDocument> {
  const args = expectedVersion === undefined ? { path, content } : { path, content, expectedVersion };
  return invokeAndRead("write_document", args, readSavedDocument);
}

/** Writes raw bytes (an exported image); the bytes travel as a list of numbers. */
export async function writeBinaryFile(path: string, bytes: Uint8Array): Promise<SavedDocument> {
  return invokeAndRead("write_binary_file", { path, bytes: Array.from(bytes) }, readSavedDocument);
}

export async function createDocument(
  dir: string,
  name: string,
  kind: DocumentKind = "markdown",
  content = "",
): Promise<DocumentContent> {
  return invokeAndRead("create_document", { dir, name, kind, content }, readDocumentContent);
}

export async function createDirectory(dir: string, name: string): Promise<{ path: string; name: string }> {
  return invokeAndRead("create_directory", { dir, name }, (reply, reader) => {
    const raw = reader.record(reply);
    return { path: reader.text(raw, "path"), name: reader.text(raw, "name") };
  });
}

export async function renamePath(
  path: string,
  newName: string,
  kind: DocumentKind = "markdown",
): Promise<{ path: string; name: string; isDir: boolean }> {
  return invokeAndRead("rename_path", { path, newName, kind }, (reply, reader) => {
    const raw = reader.record(reply);
    return { path: reader.text(raw, "path"), name: reader.text(raw, "name"), isDir: reader.flag(raw, "is_dir") };
  });
}

/** Deletes a file or folder; resolves to the deleted path. */
export async function deleteDocument(path: string): Promise<string> {
  return invokeAndRead("delete_document", { path }, (reply, reader) => reader.text(reader.record(reply), "path"));
}

// The dialogs resolve to the chosen path, or null when the user cancels.
export const pickDirectory = () => invokeAndRead("pick_directory", {}, readChosenPath);
export const pickDocumentFile = () => invokeAndRead("pick_document_file", {}, readChosenPath);
export const pickUploadFile = () => invokeAndRead("pick_upload_file", {}, readChosenPath);
export const pickUploadDirectory = () => invokeAndRead("pick_upload_directory", {}, readChosenPath);
export const pickSavePath = (defaultName: string, extensions: string[]) =>
  invokeAndRead("pick_save_path", { defaultName, extensions }, readChosenPath);
export const pickSharedDownloadPath = (defaultName: string) =>
  invokeAndRead("pick_shared_download_path", { defaultName }, readChosenPath);

/** The vault analysis of a local repository, answered as the back end sends it (megabytes on a large vault). */
export const analyzeVaultCached = (root: string, force = false) =>
  invokeCommandOffThread<unknown>("analyze_vault_cached", { root, force });
