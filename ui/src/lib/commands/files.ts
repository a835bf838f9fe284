// Wrappers of the local file, dialog and analysis commands.
import { invokeCommand } from "../invoke";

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
}

export interface SavedDocument {
  path: string;
  name: string;
  size: number;
  savedAt: string;
}

export type DocumentKind = "markdown" | "km" | "mindmap";

// Replies are JSON of a known shape; the mapping reads them without further checks.
type Raw = any;

export function mapFileEntry(raw: Raw): FileEntry {
  return { name: raw.name, path: raw.path, relativePath: raw.relative_path, size: raw.size, modifiedAt: raw.modified_at };
}

export function mapDocumentContent(raw: Raw): DocumentContent {
  return { path: raw.path, name: raw.name, content: raw.content, size: raw.size, modifiedAt: raw.modified_at };
}

function mapListing(raw: Raw): FileListing {
  return { root: raw.root, truncated: raw.truncated, total: raw.total, entries: (raw.entries as Raw[]).map(mapFileEntry) };
}

function listingArgs(root: string, ignore: string[], limit?: number): Record<string, unknown> {
  return limit === undefined ? { root, ignore } : { root, ignore, limit };
}

/** Lists the notes under `root`; the `limit` key is sent only when a limit is given. */
export async function listMarkdownFiles(root: string, ignore: string[], limit?: number): Promise<FileListing> {
  return mapListing(await invokeCommand("list_markdown_files", listingArgs(root, ignore, limit)));
}

export async function listKmFiles(root: string, ignore: string[], limit?: number): Promise<FileListing> {
  return mapListing(await invokeCommand("list_km_files", listingArgs(root, ignore, limit)));
}

export async function listFilesByType(root: string, extensions: string[]): Promise<Omit<FileEntry, "modifiedAt">[]> {
  const reply = await invokeCommand<Raw>("list_files_by_type", { root, extensions });
  return (reply.entries as Raw[]).map((raw) => ({
    name: raw.name,
    path: raw.path,
    relativePath: raw.relative_path,
    size: raw.size,
  }));
}

export async function readDocument(path: string): Promise<DocumentContent> {
  return mapDocumentContent(await invokeCommand("read_document", { path }));
}

const mapSavedDocument = (reply: Raw): SavedDocument => ({
  path: reply.path,
  name: reply.name,
  size: reply.size,
  savedAt: reply.saved_at,
});

export async function writeDocument(path: string, content: string): Promise<SavedDocument> {
  return mapSavedDocument(await invokeCommand<Raw>("write_document", { path, content }));
}

/** Writes raw bytes (an exported image); the bytes travel as a list of numbers. */
export async function writeBinaryFile(path: string, bytes: Uint8Array): Promise<SavedDocument> {
  return mapSavedDocument(await invokeCommand<Raw>("write_binary_file", { path, bytes: Array.from(bytes) }));
}

export async function createDocument(
  dir: string,
  name: string,
  kind: DocumentKind = "markdown",
  content = "",
): Promise<DocumentContent> {
  return mapDocumentContent(await invokeCommand("create_document", { dir, name, kind, content }));
}

export async function createDirectory(dir: string, name: string): Promise<{ path: string; name: string }> {
  const reply = await invokeCommand<Raw>("create_directory", { dir, name });
  return { path: reply.path, name: reply.name };
}

export async function renamePath(
  path: string,
  newName: string,
  kind: DocumentKind = "markdown",
): Promise<{ path: string; name: string; isDir: boolean }> {
  const reply = await invokeCommand<Raw>("rename_path", { path, newName, kind });
  return { path: reply.path, name: reply.name, isDir: reply.is_dir };
}

/** Deletes a file or folder; resolves to the deleted path. */
export async function deleteDocument(path: string): Promise<string> {
  return (await invokeCommand<Raw>("delete_document", { path })).path;
}

// The dialogs resolve to the chosen path, or null when the user cancels.
export const pickDirectory = () => invokeCommand<string | null>("pick_directory");
export const pickDocumentFile = () => invokeCommand<string | null>("pick_document_file");
export const pickUploadFile = () => invokeCommand<string | null>("pick_upload_file");
export const pickUploadDirectory = () => invokeCommand<string | null>("pick_upload_directory");
export const pickSavePath = (defaultName: string, extensions: string[]) =>
  invokeCommand<string | null>("pick_save_path", { defaultName, extensions });
export const pickSharedDownloadPath = (defaultName: string) =>
  invokeCommand<string | null>("pick_shared_download_path", { defaultName });

/** The vault analysis of a local repository, answered as the back end sends it. */
export const analyzeVaultCached = (root: string, force = false) =>
  invokeCommand<unknown>("analyze_vault_cached", { root, force });
