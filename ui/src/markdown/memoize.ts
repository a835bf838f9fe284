// Results kept across renders: a note being edited renders again on every change, and most of its
// code blocks, formulas and paragraphs come back unchanged. Another note shares few of them: the
// results are dropped when the open note is left (`dropKeptResults`), so that a long session
// does not hold those of every note it has shown.

// How to empty each cache made here.
const dropsOfEveryCache = new Set<() => void>();

/** Empties every cache `memoize` has made; each computes its results anew from then on. */
export function dropKeptResults(): void {
  for (const drop of dropsOfEveryCache) drop();
}

/**
 * `compute` with its results kept under `keyOf` of its arguments, at most `capacity` of them: the
 * oldest is dropped first. A hit costs one lookup (two for an undefined result), a miss two, an
 * insertion and at most one removal, however long the cache has been in use. The result must
 * depend only on what the key holds; a call that throws keeps nothing. Kept results are shared,
 * so callers must not change them.
 */
export function memoize<Args extends unknown[], T>(
  compute: (...args: Args) => T,
  keyOf: (...args: Args) => string,
  capacity: number,
): (...args: Args) => T {
  const kept = new Map<string, T>();
  // The keys in the order they were kept, a ring: the slot for the next key holds the oldest one.
  // Finding the oldest key through the map's own order would walk past every key removed before
  // it, which a long-used cache has many of.
  const order: string[] = [];
  let next = 0;
  dropsOfEveryCache.add(() => {
    kept.clear();
    order.length = 0;
    next = 0;
  });
  return (...args) => {
    const key = keyOf(...args);
    const found = kept.get(key);
    if (found !== undefined || kept.has(key)) return found as T;
    const value = compute(...args);
    if (order.length === capacity) kept.delete(order[next]);
    order[next] = key;
    next = (next + 1) % capacity;
    kept.set(key, value);
    return value;
  };
}
