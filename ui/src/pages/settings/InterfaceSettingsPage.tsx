// The interface: the UI language and the colour theme, both applied at once and remembered.
import { useTranslate } from "../../i18n/I18nProvider";
import { useThemeStore, type ThemePreference } from "../../stores/themeStore";
import { LocaleSelect } from "./LocaleSelect";
import { Section } from "./controls";

export const THEME_OPTIONS: ReadonlyArray<{ value: ThemePreference; labelKey: string }> = [
  { value: "light", labelKey: "settings.ui.themeLight" },
  { value: "dark", labelKey: "settings.ui.themeDark" },
  { value: "system", labelKey: "settings.ui.themeSystem" },
];

export function InterfaceSettingsPage() {
  const t = useTranslate();
  const preference = useThemeStore((state) => state.preference);
  const setTheme = useThemeStore((state) => state.setTheme);
  return (
    <div className="flex flex-col gap-5">
      <section className="rounded-xl border border-hairline bg-surface p-5">
        <LocaleSelect />
        <p className="mt-3 text-sm text-ink-muted">{t("settings.ui.languageTip")}</p>
      </section>
      <Section title={t("settings.ui.theme")}>
        <div className="flex gap-2" role="group" aria-label={t("settings.ui.theme")}>
          {THEME_OPTIONS.map((option) => (
            <button
              key={option.value}
              type="button"
              aria-pressed={preference === option.value}
              onClick={() => setTheme(option.value)}
              className={`rounded-md border px-4 py-1.5 text-sm transition-colors ${
                preference === option.value
                  ? "border-accent-strong bg-accent-strong font-medium text-white dark:text-slate-900"
                  : "border-hairline text-ink hover:bg-canvas"
              }`}
            >
              {t(option.labelKey)}
            </button>
          ))}
        </div>
        <p className="mt-3 text-sm text-ink-muted">{t("settings.ui.themeTip")}</p>
      </Section>
    </div>
  );
}
