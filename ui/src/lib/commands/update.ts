// The update check's command wrapper, the mapping of its reply, and the download page address
// check that runs again here before an address is shown or opened.
import { AppError, invokeCommand } from "../invoke";
import { openAddressExternally } from "./opener";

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

// Replies are JSON of a known shape; the mapping reads them without further checks.
type Raw = any;

/** Throws an AppError of check_update unless `address` is https on one of UPDATE_PAGE_HOSTS. */
export function assertUpdatePageUrl(address: string | null | undefined, field: string): void {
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

export function mapUpdateResult(raw: Raw): UpdateCheckView {
  const pageUrl = raw?.download?.page_url;
  if (!pageUrl) throw new AppError(COMMAND, `更新清单缺少 ${PAGE_FIELD}`);
  assertUpdatePageUrl(pageUrl, PAGE_FIELD);
  return {
    currentVersion: raw.current_version ?? APP_VERSION,
    programName: raw.program_name ?? null,
    latestVersion: raw.latest_version ?? "",
    hasUpdate: Boolean(raw.has_update),
    notes: ((raw.notes ?? []) as Raw[]).map((note) => ({ type: note?.type ?? "note", text: note?.text ?? "" })),
    pubDate: raw.pub_date ?? null,
    download: { pageUrl, hashAlgorithm: raw.download.hash_algorithm ?? null, hash: raw.download.hash ?? null },
    checkedAt: raw.checked_at ?? new Date().toISOString(),
  };
}

/** Asks the back end whether a newer release of `edition` is published. */
export async function checkForUpdate(edition: string): Promise<UpdateCheckView> {
  return mapUpdateResult(await invokeCommand(COMMAND, { edition }));
}

/**
 * Opens an allowed download page in the user's browser: through the shell's opener inside the
 * desktop shell, in a new window without opener or referrer outside it.
 */
export async function openUpdatePageUrl(address: string): Promise<void> {
  assertUpdatePageUrl(address, PAGE_FIELD);
  await openAddressExternally(address);
}
