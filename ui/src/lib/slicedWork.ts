// Long work on the page's thread cut into slices, so input and frames go between them: the work
// is written as a generator that yields wherever it may stop, and is run a slice at a time.

/** How long one slice may hold the page's thread, in milliseconds. */
const SLICE_MS = 8;

/** Resolves in a task of its own: what waits meanwhile (input, a frame to draw) comes first. */
export const nextTask = () =>
  new Promise<void>((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });

/** Runs `steps` to its end in one go and answers its return value. */
export function runAtOnce<T>(steps: Generator<void, T>): T {
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

/**
 * Runs `steps` in slices of about SLICE_MS each, the first in a later task than the call, and
 * answers its return value; null when `cancelled()` has turned true between two slices. What
 * the generator throws rejects the promise.
 */
export async function runInSlices<T>(steps: Generator<void, T>, cancelled: () => boolean = () => false): Promise<T | null> {
  for (;;) {
    await nextTask();
    if (cancelled()) return null;
    const sliceEnd = performance.now() + SLICE_MS;
    let step = steps.next();
    while (!step.done && performance.now() < sliceEnd) step = steps.next();
    if (step.done) return step.value;
  }
}
