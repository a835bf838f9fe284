// The general page of the "llm" edition: layout reset and the back end's reachability.
import { useTranslate } from "../../i18n/I18nProvider";
import { useBackendStatusStore } from "../../stores/backendStatusStore";
import { useLayoutStore } from "../../stores/layoutStore";
import { BUTTON_CLASS } from "../../components/controls";
import { Section } from "./controls";

export function GeneralSettingsPage() {
  const t = useTranslate();
  const status = useBackendStatusStore((state) => state.status);
  return (
    <div className="flex flex-col gap-5">
      <Section
        title={t("settings.layout.title")}
        hint={t("settings.layout.description")}
        action={
          <button type="button" className={BUTTON_CLASS} onClick={() => useLayoutStore.getState().resetLayout()}>
            {t("settings.layout.reset")}
          </button>
        }
      />
      <Section
        title={t("settings.runtime.title")}
        hint={t("settings.runtime.status", { status })}
        action={
          <button type="button" className={BUTTON_CLASS} onClick={() => void useBackendStatusStore.getState().checkBackend()}>
            {t("settings.runtime.recheck")}
          </button>
        }
      />
      <p className="rounded-xl border border-dashed border-hairline px-5 py-4 text-sm text-ink-muted">{t("settings.todo")}</p>
    </div>
  );
}
