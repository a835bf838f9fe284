// The page area of "/search"; the search itself is this route's side panel.
import { useTranslate } from "../../i18n/I18nProvider";
import { PageShell } from "../../components/PageShell";

export function SearchPage() {
  const t = useTranslate();
  return (
    <PageShell title={t("nav.search")} description={t("search.description")}>
      <div className="rounded-xl border border-dashed border-hairline px-6 py-10 text-center text-sm text-ink-muted">
        {t("search.description")}
      </div>
    </PageShell>
  );
}
