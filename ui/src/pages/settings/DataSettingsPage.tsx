// The document repositories: the error banners of the two stores, the repository manager, the
// connection test of the active remote repository (its saved settings, not the editor's), and
// the offline drafts of its project, to sync or discard.
import { useEffect, useState } from "react";
import { showNotice } from "../../common/notice";
import { errorMessage } from "../../lib/invoke";
import { useTranslate } from "../../i18n/I18nProvider";
import { Icon } from "../../components/Icon";
import { isRemoteConfigured } from "../../repository/repositories";
import { useDataSourceStore } from "../../stores/dataSourceStore";
import { currentRepositoryKind, remoteConnectionState } from "../../stores/dataSourceSelectors";
import { useRepositoryStore } from "../../stores/repositoryStore";
import { BUTTON_CLASS, ErrorBanner } from "../../components/controls";
import { Section } from "./controls";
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
      <DraftsSection />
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

function DraftsSection() {
  const t = useTranslate();
  const drafts = useDataSourceStore((state) => state.drafts);
  const remote = useDataSourceStore((state) => currentRepositoryKind(state) === "remote");
  const [busyId, setBusyId] = useState<string | null>(null);

  useEffect(() => {
    if (remote) void useDataSourceStore.getState().loadDrafts();
  }, [remote]);

  const act = async (id: string, action: () => Promise<string | void>) => {
    setBusyId(id);
    try {
      const message = await action();
      if (message) showNotice(message);
    } catch (failure) {
      showNotice(errorMessage(failure), "error");
    } finally {
      setBusyId(null);
    }
  };

  if (!remote) return null;
  const store = useDataSourceStore.getState();
  return (
    <Section title={t("docs.drafts.title")} hint={t("docs.drafts.hint")}>
      {drafts.length === 0 ? (
        <p className="text-sm text-ink-muted">{t("docs.drafts.empty")}</p>
      ) : (
        <ul className="divide-y divide-hairline" data-testid="drafts">
          {drafts.map((draft) => (
            <li key={draft.id} className="flex items-center gap-3 py-2" data-draft-path={draft.path}>
              <div className="min-w-0 flex-1">
                <p className="truncate text-sm text-ink">{draft.path}</p>
                <p className="text-xs text-ink-muted">{t("docs.drafts.savedAt", { time: draft.createdAt })}</p>
              </div>
              <button type="button" className={BUTTON_CLASS} disabled={busyId !== null} data-draft-action="sync" onClick={() => void act(draft.id, () => store.syncDraft(draft.id))}>
                {t("docs.drafts.sync")}
              </button>
              <button type="button" className={BUTTON_CLASS} disabled={busyId !== null} data-draft-action="discard" onClick={() => void act(draft.id, () => store.discardDraft(draft.id))}>
                {t("docs.drafts.discard")}
              </button>
            </li>
          ))}
        </ul>
      )}
    </Section>
  );
}
