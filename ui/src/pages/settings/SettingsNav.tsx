// The category list the side panel shows under its heading while "/settings" is open.
import { Link } from "react-router";
import { useTranslate } from "../../i18n/I18nProvider";
import { Icon } from "../../components/Icon";
import { useLayoutStore } from "../../stores/layoutStore";
import { visibleCategories } from "./categories";

export function SettingsNav() {
  const t = useTranslate();
  const active = useLayoutStore((state) => state.activeSettingCategory);
  const choose = useLayoutStore((state) => state.setActiveSettingCategory);

  return (
    <ul className="flex flex-col gap-0.5 px-2 pb-4" aria-label={t("settings.title")}>
      {visibleCategories().map((entry) => {
        const selected = entry.key === active;
        return (
          <li key={entry.key}>
            <Link
              to="/settings"
              onClick={() => choose(entry.key)}
              title={t(entry.descriptionKey)}
              aria-current={selected ? "page" : undefined}
              className={`flex items-center gap-2.5 rounded-md px-3 py-2 text-sm transition-colors ${
                selected ? "bg-accent/15 font-medium text-accent-strong" : "text-ink hover:bg-canvas"
              }`}
            >
              <Icon name={entry.icon} className="h-[18px] w-[18px] shrink-0" />
              <span className="truncate">{t(entry.labelKey)}</span>
            </Link>
          </li>
        );
      })}
    </ul>
  );
}
