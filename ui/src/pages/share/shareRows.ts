// How the share list shows the service's records: rows, sizes, times, pages and the document link.
import type { SharedDocItem } from "../../lib/commands/share";

export interface ShareRow {
  id: number;
  name: string;
  tag: string;
  category: string;
  description: string;
  size: string;
  uploader: string;
  saveTime: string;
  guid: string;
  isPdf: boolean;
}

const SIZE_UNITS = ["B", "KB", "MB", "GB"] as const;

/** "1.5 KB", "146 KB", "512 B"; "-" for nothing. */
export function formatShareSize(bytes: number): string {
  if (!Number.isFinite(bytes) || !(bytes > 0)) return "-";
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < SIZE_UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const shown = unit === 0 || value >= 100 ? String(Math.round(value)) : value.toFixed(1);
  return `${shown} ${SIZE_UNITS[unit]}`;
}

const pad2 = (value: number) => String(value).padStart(2, "0");

/** Unix seconds as local "2026-01-31 08:05:09"; "-" for 0. */
export function formatShareTime(seconds: number): string {
  if (!seconds) return "-";
  const at = new Date(seconds * 1000);
  const date = `${at.getFullYear()}-${pad2(at.getMonth() + 1)}-${pad2(at.getDate())}`;
  return `${date} ${pad2(at.getHours())}:${pad2(at.getMinutes())}:${pad2(at.getSeconds())}`;
}

export function toShareRow(item: SharedDocItem): ShareRow {
  const name = item.docName !== "" ? item.docName : item.docFilename;
  const sizeText = item.reserve1?.trim() ?? "";
  const timeText = item.savetime2.trim();
  return {
    id: item.id,
    name,
    tag: item.docTags,
    category: item.category,
    description: item.description,
    size: sizeText !== "" ? sizeText : formatShareSize(item.fileSize),
    uploader: item.uploadUser,
    saveTime: timeText !== "" ? timeText : formatShareTime(item.savetime),
    guid: item.docGuid,
    isPdf: [name, item.docFilename].some((candidate) => candidate.toLowerCase().endsWith(".pdf")),
  };
}

/** The rows of a reply, deleted records left out. */
export const shareRowsOf = (items: readonly SharedDocItem[]): ShareRow[] =>
  items.filter((item) => item.isDeleted !== 1).map(toShareRow);

/** The number shown as the list's total: the filtered count, else the whole count. */
export const shareTotalOf = (recordsFiltered: number, recordsTotal: number): number =>
  recordsFiltered !== 0 ? recordsFiltered : recordsTotal || 0;

export const sharePageCount = (total: number, pageSize: number): number => Math.max(1, Math.ceil(total / pageSize));

export type SharePageItem = number | "gap";

/** The page buttons: all pages up to 7, else the first, the current with its neighbours and the last. */
export function sharePageItems(page: number, pageCount: number): SharePageItem[] {
  if (pageCount <= 7) return Array.from({ length: pageCount }, (_, index) => index + 1);
  const from = Math.max(2, page - 1);
  const to = Math.min(pageCount - 1, page + 1);
  const items: SharePageItem[] = [1];
  if (from > 2) items.push("gap");
  for (let at = from; at <= to; at += 1) items.push(at);
  if (to < pageCount - 1) items.push("gap");
  items.push(pageCount);
  return items;
}

/**
 * Where the service keeps a document; shown as the name's tip, never followed. Each segment of a
 * namespaced project id ("team/alpha") is encoded on its own: the "/" between them stays, as in
 * the path the back end requests.
 */
export function shareDocumentAddress(baseUrl: string, projectId: string | null, id: number): string {
  const base = baseUrl.trim().replace(/\/+$/, "");
  const project = (projectId ?? "").split("/").map(encodeURIComponent).join("/");
  return `${base}/api/v1/projects/${project}/shared-files/document?docid=${id}`;
}
