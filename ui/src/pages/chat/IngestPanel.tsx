// The ingest section of the AI page: start and cancel a job over raw/sources, and follow it.
import { useTranslate } from "../../i18n/I18nProvider";
import { BUTTON_CLASS, PRIMARY_BUTTON_CLASS } from "../../components/controls";
import { useAiStore } from "./aiStore";
import { ingestFigures } from "./chatText";

export function IngestPanel() {
  const t = useTranslate();
  const ingest = useAiStore((state) => state.ingest);
  const startIngest = useAiStore((state) => state.startIngest);
  const cancelIngestJob = useAiStore((state) => state.cancelIngestJob);
  const running = ingest.status === "running";
  const figures = ingestFigures(ingest);
  const jobTokens = ingest.promptTokens + ingest.completionTokens;

  return (
    <section aria-label={t("ai.ingest.title")} className="rounded-xl border border-hairline bg-surface p-5">
      <div className="flex items-start gap-4">
        <div className="min-w-0 flex-1">
          <h2 className="text-base font-semibold text-ink">{t("ai.ingest.title")}</h2>
          <p className="mt-0.5 text-sm text-ink-muted">{t("ai.ingest.hint")}</p>
        </div>
        {running && (
          <button type="button" className={BUTTON_CLASS} onClick={() => void cancelIngestJob()}>
            {t("ai.ingest.cancel")}
          </button>
        )}
        <button type="button" className={PRIMARY_BUTTON_CLASS} disabled={running} onClick={() => void startIngest()}>
          {t("ai.ingest.start")}
        </button>
      </div>
      {ingest.status !== "idle" && (
        <div className="mt-4 flex flex-col gap-1.5 text-sm" data-testid="ingest-progress">
          <div
            role="progressbar"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={figures.percent}
            className="h-2 overflow-hidden rounded-full bg-hairline"
          >
            <div className="h-full rounded-full bg-accent-strong transition-[width]" style={{ width: `${figures.percent}%` }} />
          </div>
          <p className="text-ink-muted">
            {t("ai.ingest.progress", {
              done: ingest.done,
              total: ingest.total,
              skipped: ingest.skipped,
              failed: ingest.failed,
              pending: figures.pending,
              status: ingest.status,
            })}
          </p>
          <p className="text-ink-muted">
            {t("ai.usage.job", { total: jobTokens, prompt: ingest.promptTokens, completion: ingest.completionTokens })}
            {ingest.estimatedCalls > 0 && ` · ${t("ai.usage.estimated", { count: ingest.estimatedCalls })}`}
          </p>
          {ingest.failed > 0 && <p className="text-amber-600 dark:text-amber-400">{t("ai.ingest.failureLog")}</p>}
          {ingest.current !== "" && (
            <p className="truncate text-ink-muted" title={ingest.current}>
              {ingest.current}
            </p>
          )}
          {ingest.message !== "" && <p className="text-red-600 dark:text-red-400">{ingest.message}</p>}
        </div>
      )}
    </section>
  );
}
