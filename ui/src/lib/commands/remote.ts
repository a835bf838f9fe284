// Wrappers of the remote project commands: files, drafts, shared documents.
import { errorMessage, invokeCommand } from "../invoke";
import { mapDocumentContent, mapFileEntry, type DocumentContent, type FileEntry } from "./files";

export interface ConnectionStatus {
  ok: boolean;
  latencyMs: number;
  message: string;
}

export interface DraftSummary {
  id: string;
  projectId: string;
  path: string;
  size: number;
  createdAt: string;
}

/** The outcome of one draft sync: on success the draft is gone; otherwise `message` says why not. */
export interface DraftSyncResult {
  id: string;
  synced: boolean;
  message: string;
}

export interface RemoteListOptions {
  root?: string | null;
  recursive?: boolean;
  limit?: number | null;
}

/** A remote write that failed but whose content was kept as an offline draft. */
export class RemoteWriteError extends Error {
  readonly draftId: string;

  constructor(message: string, draftId: string) {
    super(message);
    this.name = "RemoteWriteError";
    this.draftId = draftId;
  }
}

// Replies are JSON of a known shape; the mapping reads them without further checks.
type Raw = any;

function mapDraft(raw: Raw): DraftSummary {
  return { id: raw.id, projectId: raw.project_id, path: raw.path, size: raw.size, createdAt: raw.created_at };
}

function mapRemoteEntry(raw: Raw): FileEntry {
  return { ...mapFileEntry(raw), relativePath: raw.relative_path ?? raw.path };
}

function listArgs(options: RemoteListOptions): Record<string, unknown> {
  return { root: options.root ?? null, recursive: options.recursive ?? true, limit: options.limit ?? null };
}

export async function checkRemoteConnection(): Promise<ConnectionStatus> {
  const reply = await invokeCommand<Raw>("check_remote_connection");
  return { ok: reply.ok, latencyMs: reply.latency_ms, message: reply.message };
}

export async function remoteListFiles(options: RemoteListOptions = {}): Promise<FileEntry[]> {
  return (await invokeCommand<Raw[]>("remote_list_files", listArgs(options))).map(mapRemoteEntry);
}

export async function remoteListKmFiles(options: RemoteListOptions = {}): Promise<FileEntry[]> {
  return (await invokeCommand<Raw[]>("remote_list_km_files", listArgs(options))).map(mapRemoteEntry);
}

/** The project's knowledge graph, answered as the back end sends it. */
export const remoteKnowledgeGraph = (refresh = false) => invokeCommand<unknown>("remote_knowledge_graph", { refresh });

export async function remoteReadFile(path: string): Promise<DocumentContent> {
  return mapDocumentContent(await invokeCommand("remote_read_file", { path }));
}

export async function saveOfflineDraft(path: string, content: string): Promise<DraftSummary> {
  return mapDraft(await invokeCommand("save_offline_draft", { path, content }));
}

export async function listOfflineDrafts(projectId: string | null): Promise<DraftSummary[]> {
  return (await invokeCommand<Raw[]>("list_offline_drafts", { projectId })).map(mapDraft);
}

/** Writes a draft to the service; a failed write is answered, not thrown, and keeps the draft. */
export async function syncOfflineDraft(id: string): Promise<DraftSyncResult> {
  const reply = await invokeCommand<Raw>("sync_offline_draft", { id });
  return { id: reply.id, synced: reply.synced, message: reply.message };
}

export async function discardOfflineDraft(id: string): Promise<void> {
  await invokeCommand("discard_offline_draft", { id });
}

/**
 * Writes a remote file. When the write fails the content is kept as an offline draft and a
 * RemoteWriteError with the draft's id is thrown; when the draft cannot be saved either, that
 * second failure reaches the caller, so nothing is reported as kept that was not.
 */
export async function remoteWriteFile(path: string, content: string): Promise<{ savedAt: string }> {
  let writeFailure: unknown;
  try {
    const reply = await invokeCommand<Raw>("remote_write_file", { path, content });
    return { savedAt: reply.saved_at };
  } catch (failure) {
    writeFailure = failure;
  }
  const draft = await saveOfflineDraft(path, content);
  throw new RemoteWriteError(errorMessage(writeFailure), draft.id);
}

// The share page reads these replies in its own terms.
export const sharedListFiles = (query: unknown) => invokeCommand<unknown>("shared_list_files", { query });
export const sharedListTags = () => invokeCommand<unknown>("shared_list_tags");
export const uploadSharedDocument = (args: Record<string, unknown>) =>
  invokeCommand<unknown>("upload_shared_document", args);
export const saveSharedDocument = (docId: number, path: string) =>
  invokeCommand<unknown>("save_shared_document", { docId, path });

export async function flushPdfAnnotations(label: string): Promise<void> {
  await invokeCommand("flush_pdf_annotations", { label });
}
