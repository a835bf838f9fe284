// Wrappers of the shared-document commands and typed readers of their replies.
import { invokeCommand } from "../invoke";
import { finiteOrZero, membersOf, textOr } from "../jsonObject";

export interface SharedDocItem {
  id: number;
  docName: string;
  docFilename: string;
  docGuid: string;
  uploadUser: string;
  docTags: string;
  category: string;
  description: string;
  fileSize: number;
  /** The service's own size text, when it gives one. */
  reserve1: string | null;
  savetime: number;
  savetime2: string;
  isDeleted: number;
}

export interface SharedFilePage {
  draw: number;
  recordsTotal: number;
  recordsFiltered: number;
  data: SharedDocItem[];
  error: string | null;
}

export interface SharedTag {
  name: string;
  weight: number;
}

export interface SharedFileQuery {
  draw?: number;
  page: number;
  pageSize: number;
  filters?: { fileType?: string };
  sort?: { field: string; order: string };
}

export interface UploadArgs {
  filePath: string;
  docName: string;
  category: string;
  docTags: string;
  description: string;
}

export function readSharedDocItem(value: unknown): SharedDocItem {
  const raw = membersOf(value);
  return {
    id: finiteOrZero(raw.id),
    docName: textOr(raw.doc_name),
    docFilename: textOr(raw.doc_filename),
    docGuid: textOr(raw.doc_guid),
    uploadUser: textOr(raw.upload_user),
    docTags: textOr(raw.doc_tags),
    category: textOr(raw.category),
    description: textOr(raw.description),
    fileSize: finiteOrZero(raw.fileSize),
    reserve1: typeof raw.reserve1 === "string" ? raw.reserve1 : null,
    savetime: finiteOrZero(raw.savetime),
    savetime2: textOr(raw.savetime2),
    isDeleted: finiteOrZero(raw.is_deleted),
  };
}

export function readSharedFilePage(value: unknown): SharedFilePage {
  const raw = membersOf(value);
  return {
    draw: finiteOrZero(raw.draw),
    recordsTotal: finiteOrZero(raw.recordsTotal),
    recordsFiltered: finiteOrZero(raw.recordsFiltered),
    data: Array.isArray(raw.data) ? raw.data.map(readSharedDocItem) : [],
    error: typeof raw.error === "string" ? raw.error : null,
  };
}

export function readSharedTags(value: unknown): SharedTag[] {
  if (!Array.isArray(value)) return [];
  return value.map((entry) => {
    const raw = membersOf(entry);
    return { name: textOr(raw.name), weight: finiteOrZero(raw.weight) };
  });
}

export async function sharedListFiles(query: SharedFileQuery): Promise<SharedFilePage> {
  return readSharedFilePage(await invokeCommand("shared_list_files", { query }));
}

export async function sharedListTags(): Promise<SharedTag[]> {
  return readSharedTags(await invokeCommand("shared_list_tags"));
}

/** Uploads one file; the service's reply text carries nothing the page uses. */
export async function uploadSharedDocument(args: UploadArgs): Promise<void> {
  await invokeCommand("upload_shared_document", { ...args });
}

/** Downloads a document to `path` and opens it; answers the path it was saved to. */
export async function saveSharedDocument(docId: number, path: string): Promise<string> {
  return textOr(await invokeCommand("save_shared_document", { docId, path }));
}
