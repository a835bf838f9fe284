// What a side or right panel shows until its page provides the real content.
import { useTranslate } from "../i18n/I18nProvider";

export function PanelPlaceholder({ titleKey, noteKey }: { titleKey: string; noteKey?: string }) {
  const t = useTranslate();
  return (
    <div className="flex h-full flex-col">
      <div className="flex h-10 shrink-0 items-center border-b border-hairline px-4 text-[13px] font-semibold text-ink-muted">
        {t(titleKey)}
      </div>
      {noteKey && <p className="px-4 py-3 text-xs leading-relaxed text-ink-muted">{t(noteKey)}</p>}
    </div>
  );
}
