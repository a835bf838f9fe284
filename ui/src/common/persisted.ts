// Stores kept in the webview's local storage as {"state": ..., "version": 0}. A stored record of
// another version is not used: the store keeps its initial values (zustand reports on the console
// that the state cannot be migrated).
import { createJSONStorage, persist, type PersistOptions } from "zustand/middleware";
import type { StateCreator } from "zustand";

export const STORE_VERSION = 0;

/**
 * `stored` picks the fields kept in storage; by default the whole state is kept. `merge` folds
 * the stored record into the initial state; by default its fields replace the initial ones.
 */
export function persisted<T>(
  name: string,
  creator: StateCreator<T, [], []>,
  stored?: (state: T) => Partial<T>,
  merge?: (storedState: unknown, current: T) => T,
) {
  const options: PersistOptions<T, Partial<T>> = {
    name,
    version: STORE_VERSION,
    storage: createJSONStorage(() => localStorage),
    ...(stored ? { partialize: stored } : {}),
    ...(merge ? { merge } : {}),
  };
  return persist(creator, options);
}
