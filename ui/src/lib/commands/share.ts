// Wrappers of the shared-document commands and typed readers of their replies.
import { invokeCommand } from "../invoke";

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

type Fields = Record<string, unknown>;

const asFields = (value: unknown): Fields => (value && typeof value === "object" ? (value as Fields) : {});
const text = (value: unknown): string => (typeof value === "string" ? value : "");
const number = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);

export function readSharedDocItem(value: unknown): SharedDocItem {
  const raw = asFields(value);
  return {
    id: number(raw.id),
    docName: text(raw.doc_name),
    docFilename: text(raw.doc_filename),
    docGuid: text(raw.doc_guid),
    uploadUser: text(raw.upload_user),
    docTags: text(raw.doc_tags),
    category: text(raw.category),
    description: text(raw.description),
    fileSize: number(raw.fileSize),
    reserve1: typeof raw.reserve1 === "string" ? raw.reserve1 : null,
    savetime: number(raw.savetime),
    savetime2: text(raw.savetime2),
    isDeleted: number(raw.is_deleted),
  };
}

export function readSharedFilePage(value: unknown): SharedFilePage {
  const raw = asFields(value);
  return {
    draw: number(raw.draw),
    recordsTotal: number(raw.recordsTotal),
    recordsFiltered: number(raw.recordsFiltered),
    data: Array.isArray(raw.data) ? raw.data.map(readSharedDocItem) : [],
    error: typeof raw.error === "string" ? raw.error : null,
  };
}

export function readSharedTags(value: unknown): SharedTag[] {
  if (!Array.isArray(value)) return [];
  return value.map((entry) => {
    const raw = asFields(entry);
    return { name: text(raw.name), weight: number(raw.weight) };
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
  return text(await invokeCommand("save_shared_document", { docId, path }));
}
