// The PDF annotation windows follow the main window's theme through one event sent to each
// registered window label.
import { emitToLabel } from "../shell/bridge";
import { useThemeStore, type ResolvedTheme } from "./themeStore";

export const THEME_CHANGED_EVENT = "brenlo:theme-changed";

const themeWindows = new Set<string>();

export function registerThemeWindow(label: string): void {
  themeWindows.add(label);
}

export function unregisterThemeWindow(label: string): void {
  themeWindows.delete(label);
}

/** Sends the theme to every registered window; a window that is gone is skipped silently. */
export function broadcastTheme(theme: ResolvedTheme): void {
  for (const label of themeWindows) {
    emitToLabel(label, THEME_CHANGED_EVENT, theme).catch(() => {});
  }
}

/** Broadcasts every change of the resolved theme; returns the unsubscribe function. */
export function startThemeBroadcast(): () => void {
  return useThemeStore.subscribe((state, previous) => {
    if (state.resolved !== previous.resolved) broadcastTheme(state.resolved);
  });
}
