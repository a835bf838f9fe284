// Tells the user, once per start, that the back end found the settings file damaged and kept it
// aside: the kept file's name lets them repair or recover it by hand.
import { useEffect, useRef, useState } from "react";
import { useTranslate } from "../i18n/I18nProvider";
import { Icon } from "../components/Icon";
import { takeConfigNotice } from "../lib/commands/app";

export function ConfigDamagedNotice() {
  const t = useTranslate();
  const [keptFile, setKeptFile] = useState<string | null>(null);
  // The back end answers the name only once, so a remount (strict mode) must not ask again.
  const asked = useRef(false);

  useEffect(() => {
    if (asked.current) return;
    asked.current = true;
    takeConfigNotice().then(setKeptFile, () => {
      // Outside the desktop shell, or with the back end gone, there is nothing to tell.
    });
  }, []);

  if (!keptFile) return null;
  return (
    <div className="pointer-events-none fixed inset-x-0 top-12 z-[80] flex justify-center px-6">
      <div
        role="alert"
        className="selectable pointer-events-auto flex max-w-[640px] items-start gap-2 rounded-lg border border-red-500/30 bg-error-bg px-4 py-2 text-sm text-red-600 shadow-lg dark:text-red-400"
      >
        <Icon name="alert" className="mt-0.5 h-4 w-4 shrink-0" />
        <span className="min-w-0 flex-1 break-all">{t("settings.configDamaged", { name: keptFile })}</span>
        <button
          type="button"
          aria-label={t("common.close")}
          title={t("common.close")}
          onClick={() => setKeptFile(null)}
          className="shrink-0 rounded p-0.5 hover:bg-red-500/10"
        >
          <Icon name="close" className="h-4 w-4" />
        </button>
      </div>
    </div>
  );
}
