// The footer under the page area: back-end status, repository in use, back-end error.
import { useTranslate } from "../i18n/I18nProvider";
import { useBackendStatusStore, type BackendStatus } from "../stores/backendStatusStore";
import { useDataSourceStore } from "../stores/dataSourceStore";

const DOT: Record<BackendStatus, string> = {
  connecting: "bg-amber-400",
  online: "bg-emerald-500",
  offline: "bg-rose-500",
};

export function StatusBar() {
  const t = useTranslate();
  const status = useBackendStatusStore((state) => state.status);
  const error = useBackendStatusStore((state) => state.error);
  const repositoryName = useDataSourceStore((state) => state.activeRepository?.name.trim() ?? "");

  return (
    <footer className="flex h-7 shrink-0 items-center gap-3 border-t border-hairline bg-surface px-4 text-xs text-ink-muted">
      <span title={t(`status.${status}`)} aria-label={t(`status.${status}`)} className={`h-2 w-2 shrink-0 rounded-full ${DOT[status]}`} />
      {repositoryName && (
        <span className="flex min-w-0 items-center gap-1">
          <span className="shrink-0">{t("status.currentRepo")}</span>
          <strong title={repositoryName} className="truncate font-semibold text-ink">
            {repositoryName}
          </strong>
        </span>
      )}
      {error && (
        <span title={error} className="min-w-0 truncate text-rose-500">
          {error}
        </span>
      )}
    </footer>
  );
}
