// What every window of the app does before its first render: take the back end's language, apply
// the colour theme and follow the system's, draw diagrams in the theme's colours, and say so when
// the page was loaded again after its process ended.
import { useLocaleStore } from "../i18n/localeStore";
import { setDiagramTheme } from "../markdown/diagrams/mermaid";
import { useThemeStore, watchSystemTheme } from "../stores/themeStore";
import { announceRestoredPage } from "./restoredPage";

export function startWindow(): void {
  void announceRestoredPage(useLocaleStore.getState().syncFromBackend());
  useThemeStore.getState().apply();
  watchSystemTheme();
  setDiagramTheme(useThemeStore.getState().resolved);
  useThemeStore.subscribe((state) => setDiagramTheme(state.resolved));
}
