// The share page's side panel: the category the list is filtered by.
import { useTranslate } from "../../i18n/I18nProvider";
import { ShareFileTypeSelect } from "./ShareFileTypeSelect";
import { useShareFilterStore } from "./shareFilterStore";

export function ShareSidePanel() {
  const t = useTranslate();
  const fileType = useShareFilterStore((state) => state.fileType);
  const setFileType = useShareFilterStore((state) => state.setFileType);
  return (
    <div className="p-4">
      <h2 className="pb-3 text-sm font-semibold text-ink">{t("nav.share")}</h2>
      <label className="block text-xs text-ink-muted">
        {t("share.sidePanelFilter")}
        <ShareFileTypeSelect value={fileType} onChange={setFileType} />
      </label>
    </div>
  );
}
