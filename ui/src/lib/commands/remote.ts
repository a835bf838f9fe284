// Wrappers of the remote project commands: files, drafts, shared documents.
import { errorMessage, invokeCommand } from "../invoke";
import { readDocumentContent, readFileEntry, type DocumentContent, type FileEntry } from "./files";
import { invokeAndRead, type ReplyReader } from "./replyReader";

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

function readDraft(value: unknown, reader: ReplyReader): DraftSummary {
  const raw = reader.record(value, "草稿条目不是对象");
  return {
    id: reader.text(raw, "id"),
    projectId: reader.text(raw, "project_id"),
    path: reader.text(raw, "path"),
    size: reader.count(raw, "size"),
    createdAt: reader.text(raw, "created_at"),
  };
}

const readEntries = (reply: unknown, reader: ReplyReader): FileEntry[] =>
  reader.array(reply, "文件列表不是数组").map((entry) => readFileEntry(entry, reader));

function listArgs(options: RemoteListOptions): Record<string, unknown> {
  return { root: options.root ?? null, recursive: options.recursive ?? true, limit: options.limit ?? null };
}

export async function checkRemoteConnection(): Promise<ConnectionStatus> {
  return invokeAndRead("check_remote_connection", {}, (reply, reader) => {
    const raw = reader.record(reply);
    return { ok: reader.flag(raw, "ok"), latencyMs: reader.count(raw, "latency_ms"), message: reader.text(raw, "message") };
  });
}

export async function remoteListFiles(options: RemoteListOptions = {}): Promise<FileEntry[]> {
  return invokeAndRead("remote_list_files", listArgs(options), readEntries);
}

export async function remoteListKmFiles(options: RemoteListOptions = {}): Promise<FileEntry[]> {
  return invokeAndRead("remote_list_km_files", listArgs(options), readEntries);
}

/** The project's knowledge graph, answered as the back end sends it. */
export const remoteKnowledgeGraph = (refresh = false) => invokeCommand<unknown>("remote_knowledge_graph", { refresh });

export async function remoteReadFile(path: string): Promise<DocumentContent> {
  return invokeAndRead("remote_read_file", { path }, readDocumentContent);
}

export async function saveOfflineDraft(path: string, content: string): Promise<DraftSummary> {
  return invokeAndRead("save_offline_draft", { path, content }, readDraft);
}

export async function listOfflineDrafts(projectId: string | null): Promise<DraftSummary[]> {
  return invokeAndRead("list_offline_drafts", { projectId }, (reply, reader) =>
    reader.array(reply, "草稿列表不是数组").map((draft) => readDraft(draft, reader)),
  );
}

/** Writes a draft to the service; a failed write is answered, not thrown, and keeps the draft. */
export async function syncOfflineDraft(id: string): Promise<DraftSyncResult> {
  return invokeAndRead("sync_offline_draft", { id }, (reply, reader) => {
    const raw = reader.record(reply);
    return { id: reader.text(raw, "id"), synced: reader.flag(raw, "synced"), message: reader.text(raw, "message") };
  });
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
    return await invokeAndRead("remote_write_file", { path, content }, (reply, reader) => ({
      savedAt: reader.text(reader.record(reply), "saved_at"),
    }));
  } catch (failure) {
    writeFailure = failure;
  }
  const draft = await saveOfflineDraft(path, content);
  throw new RemoteWriteError(errorMessage(writeFailure), draft.id);
}

export async function flushPdfAnnotations(label: string): Promise<void> {
  await invokeCommand("flush_pdf_annotations", { label });
}
