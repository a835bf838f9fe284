// Opening a note read-only in a window of its own (the viewer page, mdview.html). Each note has
// one window, found again by a label computed from its path, and few enough windows stay open at
// a time that the desktop keeps up.
import { showNotice } from "../common/notice";
import { errorMessage } from "../lib/appError";
import { appWindows, isDesktopShell, type WindowCreateOptions } from "../shell/bridge";
import { useThemeStore } from "./themeStore";

export const VIEWER_LABEL_PREFIX = "mdview-";
export const MAX_VIEWER_WINDOWS = 10;

export type ViewerSource = "local" | "remote";

/**
 * The window label of a note: the prefix and a 32-bit djb2 hash of the path's UTF-16 code units,
 * unsigned, in base 36. Stable across runs, so a note always maps to the same window.
 */
export function viewerWindowLabel(path: string): string {
  let hash = 5381;
  for (let i = 0; i < path.length; i += 1) hash = (Math.imul(hash, 33) + path.charCodeAt(i)) | 0;
  return VIEWER_LABEL_PREFIX + (hash >>> 0).toString(36);
}

/** The viewer page's address for a note; `repo` only when the repository is known. */
export function viewerWindowUrl(path: string, source: ViewerSource, repositoryId?: string | null): string {
  const query = new URLSearchParams({ path, src: source });
  if (repositoryId) query.set("repo", repositoryId);
  return `/mdview.html?${query.toString()}`;
}

function lastSegment(path: string): string {
  const parts = path.replace(/\\/g, "/").split("/");
  return parts[parts.length - 1] ?? path;
}

const BACKGROUND = {
  light: [250, 250, 250, 255],
  dark: [30, 30, 30, 255],
} satisfies Record<string, WindowCreateOptions["backgroundColor"]>;

export function viewerWindowOptions(path: string, source: ViewerSource, repositoryId?: string | null): WindowCreateOptions {
  return {
    url: viewerWindowUrl(path, source, repositoryId),
    title: `查看 - ${lastSegment(path)}`,
    width: 1100,
    height: 760,
    decorations: false,
    shadow: true,
    backgroundColor: BACKGROUND[useThemeStore.getState().resolved],
  };
}

/**
 * Shows the note in its viewer window: focuses the window when it is open already, refuses with
 * a notice when the limit of viewer windows is reached, else creates it. A failure of the shell
 * is shown as an error notice; nothing happens outside the desktop shell.
 */
export async function openViewerWindow(path: string, source: ViewerSource, repositoryId?: string | null): Promise<void> {
  if (!isDesktopShell()) return;
  const label = viewerWindowLabel(path);
  try {
    const labels = await appWindows.list();
    if (labels.includes(label)) {
      await appWindows.focus(label);
      return;
    }
    if (labels.filter((other) => other.startsWith(VIEWER_LABEL_PREFIX)).length >= MAX_VIEWER_WINDOWS) {
      showNotice("打开窗口数量过多", "error");
      return;
    }
    await appWindows.create(label, viewerWindowOptions(path, source, repositoryId));
  } catch (failure) {
    showNotice(errorMessage(failure), "error");
  }
}
