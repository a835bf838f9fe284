// The modal that asks for a usable repository before the app can be used.
import type { ReactNode } from "react";
import { useTranslate } from "../i18n/I18nProvider";
import { Icon } from "../components/Icon";
import { useRepositoryStore } from "../stores/repositoryStore";

/** `manager` is the repository editor in its bootstrap mode, supplied by the settings pages. */
export function RepositorySetupDialog({ manager }: { manager?: ReactNode }) {
  const t = useTranslate();
  const error = useRepositoryStore((state) => state.error);
  const loading = useRepositoryStore((state) => state.loading);
  const load = useRepositoryStore((state) => state.load);

  return (
    <div className="fixed inset-0 z-[70] flex items-center justify-center bg-black/50 p-6">
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="repository-setup-title"
        className="selectable flex max-h-full w-full max-w-[672px] flex-col overflow-hidden rounded-xl border border-hairline bg-surface text-ink shadow-2xl"
      >
        <div className="flex items-start gap-3 px-6 py-5">
          <div className="mt-0.5 flex h-9 w-9 shrink-0 items-center justify-center rounded-lg bg-accent/15 text-accent-strong">
            <Icon name="folderTree" />
          </div>
          <div className="min-w-0 flex-1">
            <h2 id="repository-setup-title" className="text-lg font-semibold">
              {t("settings.repo.setupTitle")}
            </h2>
            <p className="mt-1 text-sm text-ink-muted">{t("settings.repo.setupHint")}</p>
          </div>
          <button
            type="button"
            onClick={() => void load()}
            disabled={loading}
            className="flex shrink-0 items-center gap-1.5 rounded-md border border-hairline px-3 py-1.5 text-sm transition-colors hover:bg-canvas disabled:opacity-50"
          >
            <Icon name={loading ? "spinner" : "refresh"} className={`h-4 w-4 ${loading ? "animate-spin" : ""}`} />
            {t("common.retry")}
          </button>
        </div>
        {error && (
          <div className="mx-6 mb-5 rounded-md border border-red-500/30 bg-error-bg px-3 py-2 text-sm text-red-600 dark:text-red-400">
            {error}
          </div>
        )}
        {manager && <div className="min-h-0 flex-1 overflow-y-auto border-t border-hairline px-6 py-5">{manager}</div>}
      </div>
    </div>
  );
}
