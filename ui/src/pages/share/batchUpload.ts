// A folder upload: files go up one after another and the run stops at the first failure, from
// which a later run resumes.
export type BatchStatus = "pending" | "uploading" | "success" | "failed";

export interface BatchFile {
  name: string;
  path: string;
  relativePath: string;
  size: number;
}

export interface BatchOutcome {
  /** Index of the file that failed, or null when every file from the start went up. */
  failedAt: number | null;
  message: string | null;
}

/**
 * Uploads files[start..] in order, reporting each status change; stops at the first failure and
 * answers its index and the error's message (null when it had none).
 */
export async function runBatchUpload(
  files: readonly BatchFile[],
  start: number,
  upload: (file: BatchFile) => Promise<void>,
  onStatus: (index: number, status: BatchStatus) => void,
): Promise<BatchOutcome> {
  for (let index = start; index < files.length; index += 1) {
    onStatus(index, "uploading");
    try {
      await upload(files[index]);
    } catch (failure) {
      onStatus(index, "failed");
      const message = failure instanceof Error ? failure.message : typeof failure === "string" ? failure : "";
      return { failedAt: index, message: message !== "" ? message : null };
    }
    onStatus(index, "success");
  }
  return { failedAt: null, message: null };
}

/** The folder part of a listed file's relative path, "-" at the top. */
export function folderOf(relativePath: string): string {
  const slash = relativePath.lastIndexOf("/");
  return slash > 0 ? relativePath.slice(0, slash) : "-";
}
