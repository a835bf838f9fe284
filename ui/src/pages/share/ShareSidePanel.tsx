// The share page's side panel: the category the list is filtered by.
import { useTranslate } from "../../i18n/I18nProvider";
import { INPUT_CLASS } from "../../components/controls";
import { SHARE_FILE_TYPES } from "./shareFileTypes";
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
        <select className={`${INPUT_CLASS} mt-1`} value={fileType} onChange={(event) => setFileType(event.target.value)}>
          {SHARE_FILE_TYPES.map((type) => (
            <option key={type.value} value={type.value}>
              {type.label}
            </option>
          ))}
        </select>
      </label>
    </div>
  );
}
