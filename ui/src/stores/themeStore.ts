// The colour theme: the user's preference ("system" follows the operating system) and the
// resolved theme, written to the document element's data-theme attribute.
import { create } from "zustand";
import { persisted } from "../common/persisted";

export type ThemePreference = "light" | "dark" | "system";
export type ResolvedTheme = "light" | "dark";

interface ThemeState {
  preference: ThemePreference;
  resolved: ResolvedTheme;
  setTheme(preference: ThemePreference): void;
  apply(): void;
}

const DARK_QUERY = "(prefers-color-scheme: dark)";

function darkQuery(): MediaQueryList | null {
  return typeof window !== "undefined" && typeof window.matchMedia === "function" ? window.matchMedia(DARK_QUERY) : null;
}

export function resolveTheme(preference: ThemePreference): ResolvedTheme {
  if (preference === "system") return darkQuery()?.matches ? "dark" : "light";
  return preference;
}

export function applyThemeAttribute(theme: ResolvedTheme): void {
  document.documentElement.setAttribute("data-theme", theme);
}

export const useThemeStore = create<ThemeState>()(
  persisted("brenlo:theme", (set, get) => ({
    preference: "system",
    resolved: "light",
    setTheme: (preference) => {
      const resolved = resolveTheme(preference);
      set({ preference, resolved });
      applyThemeAttribute(resolved);
    },
    apply: () => {
      const resolved = resolveTheme(get().preference);
      if (resolved !== get().resolved) set({ resolved });
      applyThemeAttribute(resolved);
    },
  })),
);

/** Follows the operating system's theme while the preference is "system"; returns the stop function. */
export function watchSystemTheme(): () => void {
  const query = darkQuery();
  if (!query) return () => {};
  const onChange = () => {
    if (useThemeStore.getState().preference === "system") useThemeStore.getState().apply();
  };
  query.addEventListener("change", onChange);
  return () => query.removeEventListener("change", onChange);
}
