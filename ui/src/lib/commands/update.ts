// The update check's command wrapper, the mapping of its reply, and the download page address
// check that runs again here before an address is shown or opened.
import { AppError, invokeCommand } from "../invoke";
import { openAddressExternally } from "./opener";
import { replyReader } from "./replyReader";

export interface UpdateNoteView {
  type: string;
  text: string;
}

export interface UpdateDownloadView {
  pageUrl: string;
  hashAlgorithm: string | null;
  hash: string | null;
}

export interface UpdateCheckView {
  currentVersion: string;
  programName: string | null;
  latestVersion: string;
  hasUpdate: boolean;
  notes: UpdateNoteView[];
  pubDate: string | null;
  download: UpdateDownloadView;
  checkedAt: string;
}

/** Hosts a download page may lie on: the back end's list, fixed at build time. */
export const UPDATE_PAGE_HOSTS: readonly string[] = __UPDATE_PAGE_HOSTS__;

export const APP_VERSION: string = __APP_VERSION__;

const COMMAND = "check_update";
const PAGE_FIELD = "download.page_url";

const reader = replyReader(COMMAND);

/** Throws an AppError of check_update unless `address` is https on one of UPDATE_PAGE_HOSTS. */
export function assertUpdatePageUrl(address: string | null | undefined, field: string): asserts address is string {
  if (!address) throw new AppError(COMMAND, `更新清单缺少 ${field}`);
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    throw new AppError(COMMAND, `${field} 不是合法 URL：${address}`);
  }
  if (url.protocol !== "https:") throw new AppError(COMMAND, `${field} 必须使用 HTTPS`);
  if (!UPDATE_PAGE_HOSTS.includes(url.hostname)) {
    throw new AppError(COMMAND, `${field} 不在允许的主机白名单内：${address}`);
  }
}

function readNote(value: unknown): UpdateNoteView {
  const note = reader.record(value, "notes 条目不是对象");
  return { type: reader.optionalText(note, "type") ?? "note", text: reader.optionalText(note, "text") ?? "" };
}

function readDownload(value: unknown): UpdateDownloadView {
  const download = value === null || value === undefined ? {} : reader.record(value, "download 不是对象");
  const pageUrl = reader.optionalText(download, "page_url");
  assertUpdatePageUrl(pageUrl, PAGE_FIELD);
  return {
    pageUrl,
    hashAlgorithm: reader.optionalText(download, "hash_algorithm"),
    hash: reader.optionalText(download, "hash"),
  };
}

/**
 * Reads a check_update reply. The download page must pass `assertUpdatePageUrl`; any other member
 * may be null or absent and then takes its default, but a member of the wrong type is refused.
 */
export function readUpdateResult(reply: unknown): UpdateCheckView {
  const raw = reader.record(reply);
  return {
    download: readDownload(raw.download),
    currentVersion: reader.optionalText(raw, "current_version") ?? APP_VERSION,
    programName: reader.optionalText(raw, "program_name"),
    latestVersion: reader.optionalText(raw, "latest_version") ?? "",
    hasUpdate: reader.optionalFlag(raw, "has_update") ?? false,
    notes: reader.optionalList(raw, "notes").map(readNote),
    pubDate: reader.optionalText(raw, "pub_date"),
    checkedAt: reader.optionalText(raw, "checked_at") ?? new Date().toISOString(),
  };
}

/** Asks the back end whether a newer release of `edition` is published. */
export async function checkForUpdate(edition: string): Promise<UpdateCheckView> {
  return readUpdateResult(await invokeCommand(COMMAND, { edition }));
}

/**
 * Opens an allowed download page in the user's browser: through the shell's opener inside the
 * desktop shell, in a new window without opener or referrer outside it.
 */
export async function openUpdatePageUrl(address: string): Promise<void> {
  assertUpdatePageUrl(address, PAGE_FIELD);
  await openAddressExternally(address);
}
