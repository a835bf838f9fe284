// Closing the viewer and annotation windows when the app leaves a repository. Each window is
// asked to close (an annotation window saves its annotations first) and given a while to go
// before it is destroyed outright.
import { appWindows } from "../shell/bridge";
import { isDesktopShell } from "../lib/invoke";

export const CHILD_WINDOW_PREFIXES = ["mdview-", "pdfannot-"];
export const CHILD_WINDOW_CLOSE_TIMEOUT_MS = 8000;

async function closeOne(label: string): Promise<void> {
  let unlisten: (() => void) | undefined;
  const destroyed = new Promise<"destroyed">((resolve) => {
    appWindows
      .onceDestroyed(label, () => resolve("destroyed"))
      .then((stop) => (unlisten = stop))
      .catch(() => {});
  });
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timedOut = new Promise<"timeout">((resolve) => {
    timer = setTimeout(() => resolve("timeout"), CHILD_WINDOW_CLOSE_TIMEOUT_MS);
  });
  appWindows.close(label).catch(() => {});
  const outcome = await Promise.race([destroyed, timedOut]);
  clearTimeout(timer);
  unlisten?.();
  if (outcome === "timeout") await appWindows.destroy(label).catch(() => {});
}

/** Closes every viewer and annotation window at once; resolves when each has been dealt with. */
export async function closeChildWindows(): Promise<void> {
  if (!isDesktopShell()) return;
  let labels: string[];
  try {
    labels = await appWindows.list();
  } catch {
    return;
  }
  const children = labels.filter((label) => CHILD_WINDOW_PREFIXES.some((prefix) => label.startsWith(prefix)));
  await Promise.all(children.map(closeOne));
}
