// The document repositories: the error banners of the two stores, the repository manager, and
// the connection test of the active remote repository (its saved settings, not the editor's).
import { useEffect } from "react";
import { useTranslate } from "../../i18n/I18nProvider";
import { Icon } from "../../components/Icon";
import { isRemoteConfigured } from "../../repository/repositories";
import { useDataSourceStore } from "../../stores/dataSourceStore";
import { currentRepositoryKind, remoteConnectionState } from "../../stores/dataSourceSelectors";
import { useRepositoryStore } from "../../stores/repositoryStore";
import { BUTTON_CLASS, ErrorBanner, Section } from "./controls";
import { RepositoryManager } from "./RepositoryManager";

export function DataSettingsPage() {
  const dataSourceError = useDataSourceStore((state) => state.error);
  const repositoryError = useRepositoryStore((state) => state.error);

  useEffect(() => {
    void useDataSourceStore.getState().loadConfig();
  }, []);

  return (
    <div className="flex flex-col gap-5">
      {dataSourceError && <ErrorBanner message={dataSourceError} onClose={() => useDataSourceStore.getState().dismissError()} />}
      {repositoryError && <ErrorBanner message={repositoryError} onClose={() => useRepositoryStore.getState().dismissError()} />}
      <section className="rounded-xl border border-hairline bg-surface p-5">
        <RepositoryManager />
      </section>
      <ConnectionSection />
    </div>
  );
}

function ConnectionSection() {
  const t = useTranslate();
  const checking = useDataSourceStore((state) => state.checking);
  const status = useDataSourceStore((state) => state.status);
  const remote = useDataSourceStore((state) => currentRepositoryKind(state) === "remote");
  const configured = useDataSourceStore((state) => isRemoteConfigured(state.config));
  const unconfigured = useDataSourceStore((state) => remoteConnectionState(state) === "unconfigured");

  return (
    <Section
      title={t("settings.data.connection")}
      hint={t("settings.data.connectionHint")}
      action={
        <button
          type="button"
          className={BUTTON_CLASS}
          disabled={checking || !remote || !configured}
          onClick={() => void useDataSourceStore.getState().checkConnection()}
        >
          <Icon name={checking ? "spinner" : "refresh"} className={`h-4 w-4 ${checking ? "animate-spin" : ""}`} />
          {t(checking ? "settings.data.checking" : "settings.data.testConnection")}
        </button>
      }
    >
      {!remote && <p className="text-sm text-ink-muted">{t("settings.data.switchToOnlineFirst")}</p>}
      {remote && unconfigured && <p className="text-sm text-ink-muted">{t("settings.data.fillUrlAndProject")}</p>}
      {status && (
        <p className={`mt-1 flex items-center gap-2 text-sm ${status.ok ? "text-green-600 dark:text-green-400" : "text-red-600 dark:text-red-400"}`}>
          <Icon name={status.ok ? "check" : "alert"} className="h-4 w-4 shrink-0" />
          <span className="min-w-0 break-words">
            {status.message}
            {status.ok && ` · ${Math.round(status.latencyMs)}ms`}
          </span>
        </p>
      )}
    </Section>
  );
}
