// Stepping through find matches and the counter text beside the query.

/** The match after `current`, wrapping; the first when none is current. */
export function nextMatch(current: number | null, count: number): number | null {
  if (count === 0) return null;
  return current === null ? 0 : (current + 1) % count;
}

/** The match before `current`; the last when none or the first is current. */
export function previousMatch(current: number | null, count: number): number | null {
  if (count === 0) return null;
  return current === null || current === 0 ? count - 1 : current - 1;
}

/** "n/count" with a current match, "/count" without; `noMatch` for a query without matches; "" without a query. */
export function counterText(query: string, current: number | null, count: number, noMatch: string): string {
  if (query === "") return "";
  if (count === 0) return noMatch;
  return `${current === null ? "" : current + 1}/${count}`;
}
