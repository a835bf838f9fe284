// What every window of the app does before its first render: take the back end's language, apply
// the colour theme and follow the system's, and draw diagrams in the theme's colours.
import { useLocaleStore } from "../i18n/localeStore";
import { setDiagramTheme } from "../markdown/diagrams/mermaid";
import { useThemeStore, watchSystemTheme } from "../stores/themeStore";

export function startWindow(): void {
  void useLocaleStore.getState().syncFromBackend();
  useThemeStore.getState().apply();
  watchSystemTheme();
  setDiagramTheme(useThemeStore.getState().resolved);
  useThemeStore.subscribe((state) => setDiagramTheme(state.resolved));
}
