// The side panel of the search page: a heading over a search of the notes.
import { useTranslate } from "../../i18n/I18nProvider";
import { SearchPanel } from "./SearchPanel";

export function SearchSidePanel() {
  const t = useTranslate();
  return (
    <div className="flex h-full flex-col">
      <div className="flex h-10 shrink-0 items-center border-b border-hairline px-4 text-[13px] font-semibold text-ink-muted">
        {t("nav.search")}
      </div>
      <div className="min-h-0 flex-1">
        <SearchPanel scope="markdown" />
      </div>
    </div>
  );
}
