// The UI language drop-down; a choice applies at once, is stored, and is sent to the back end.
import { useTranslate } from "../../i18n/I18nProvider";
import { LOCALE_OPTIONS } from "../../i18n/locales";
import { useLocaleStore } from "../../i18n/localeStore";
import { INPUT_CLASS } from "../../components/controls";
import { Field } from "./controls";

export function LocaleSelect() {
  const t = useTranslate();
  const locale = useLocaleStore((state) => state.locale);
  const setLocale = useLocaleStore((state) => state.setLocale);
  return (
    <Field label={t("settings.ui.language")} htmlFor="locale-select" hint={t("settings.ui.languageHint")}>
      <select id="locale-select" className={`${INPUT_CLASS} max-w-xs`} value={locale} onChange={(event) => setLocale(event.target.value)}>
        {LOCALE_OPTIONS.map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
    </Field>
  );
}
