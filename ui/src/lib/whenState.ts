// Waiting on a store for a state it has not reached yet.
import type { StoreApi } from "zustand";

/** The store's state once `met` holds for it: at once when it holds now, else at the first change after which it does. */
export function whenState<State>(store: Pick<StoreApi<State>, "getState" | "subscribe">, met: (state: State) => boolean): Promise<State> {
  const now = store.getState();
  if (met(now)) return Promise.resolve(now);
  return new Promise((resolve) => {
    const stop = store.subscribe((state) => {
      if (!met(state)) return;
      stop();
      resolve(state);
    });
  });
}
