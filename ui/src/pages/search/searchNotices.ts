// Which notices a panel shows for its scope's state, in the order they stand.
import type { SearchResult } from "../../lib/commands/search";

export type SearchNotice =
  | { kind: "running"; rebuilding: boolean }
  | { kind: "error"; message: string }
  | { kind: "empty" }
  | { kind: "timeout" }
  | { kind: "truncated" }
  | { kind: "skipped"; count: number };

export interface SearchNoticeInput {
  running: boolean;
  result: SearchResult | null;
  error: string | null;
  /** The last "index is being rebuilt" signal from the back end. */
  rebuilding: boolean;
}

/**
 * An error hides every notice about the result. A scan stopped early only counts as cut short
 * when it found something: with no hits the empty notice says it all.
 */
export function searchNotices({ running, result, error, rebuilding }: SearchNoticeInput): SearchNotice[] {
  const notices: SearchNotice[] = [];
  if (running) notices.push({ kind: "running", rebuilding });
  if (error !== null) return [...notices, { kind: "error", message: error }];
  if (!result) return notices;
  const hasHits = result.hits.length > 0;
  if (!hasHits && !running) notices.push({ kind: "empty" });
  if (result.timedOut) notices.push({ kind: "timeout" });
  if ((!result.timedOut && result.truncated) || (result.earlyStopped && hasHits)) notices.push({ kind: "truncated" });
  if (result.skipped > 0) notices.push({ kind: "skipped", count: result.skipped });
  return notices;
}
