// Results kept across renders: a note being edited renders again on every change, and most of its
// code blocks, formulas and paragraphs come back unchanged.

/**
 * `compute` with its results kept under `keyOf` of its arguments, at most `capacity` of them: the
 * oldest is dropped first (a hit costs one lookup). The result must depend only on what the key
 * holds; a call that throws keeps nothing. Kept results are shared, so callers must not change
 * them.
 */
export function memoize<Args extends unknown[], T>(
  compute: (...args: Args) => T,
  keyOf: (...args: Args) => string,
  capacity: number,
): (...args: Args) => T {
  const kept = new Map<string, T>();
  return (...args) => {
    const key = keyOf(...args);
    if (kept.has(key)) return kept.get(key) as T;
    const value = compute(...args);
    kept.set(key, value);
    if (kept.size > capacity) kept.delete(kept.keys().next().value as string);
    return value;
  };
}
