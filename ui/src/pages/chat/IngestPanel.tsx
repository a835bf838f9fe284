// The ingest part of the AI page: the buttons that start and cancel a job over raw/sources, the
// job's progress, and the notice that ingestion needs a model set up first.
import { useTranslate } from "../../i18n/I18nProvider";
import { BUTTON_CLASS, PRIMARY_BUTTON_CLASS } from "../../components/controls";
import { useAiStore } from "./aiStore";
import { ingestFigures } from "./chatText";
import { ModelErrorText, ModelSetupNotice } from "../../components/ModelNotices";

export function IngestButtons() {
  const t = useTranslate();
  const running = useAiStore((state) => state.ingest.status === "running");
  const startIngest = useAiStore((state) => state.startIngest);
  const cancelIngestJob = useAiStore((state) => state.cancelIngestJob);
  return (
    <>
      {running && (
        <button type="button" className={BUTTON_CLASS} onClick={() => void cancelIngestJob()}>
          {t("ai.ingest.cancel")}
        </button>
      )}
      <button type="button" className={PRIMARY_BUTTON_CLASS} disabled={running} onClick={() => void startIngest()}>
        {t("ai.ingest.start")}
      </button>
    </>
  );
}

/** The running or last job: bar, counts, tokens, the file in hand and the failure, if any. */
export function IngestProgress() {
  const t = useTranslate();
  const ingest = useAiStore((state) => state.ingest);
  if (ingest.status === "idle") return null;
  const figures = ingestFigures(ingest);
  const jobTokens = ingest.promptTokens + ingest.completionTokens;

  return (
    <div className="flex flex-col gap-1 text-sm" data-testid="ingest-progress">
      <div
        role="progressbar"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={figures.percent}
        className="h-1.5 overflow-hidden rounded-full bg-hairline"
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
        {" · "}
        {t("ai.usage.job", { total: jobTokens, prompt: ingest.promptTokens, completion: ingest.completionTokens })}
        {ingest.estimatedCalls > 0 && ` · ${t("ai.usage.estimated", { count: ingest.estimatedCalls })}`}
      </p>
      {ingest.failed > 0 && <p className="text-amber-600 dark:text-amber-400">{t("ai.ingest.failureLog")}</p>}
      {ingest.current !== "" && (
        <p className="truncate text-ink-muted" title={ingest.current}>
          {ingest.current}
        </p>
      )}
      {ingest.message !== "" && (
        <div className="text-red-600 dark:text-red-400">
          <ModelErrorText text={ingest.message} />
        </div>
      )}
    </div>
  );
}

/** Shown after a start was refused because the model settings lack something: what, and the way there. */
export function IngestNeedsModel() {
  const gap = useAiStore((state) => state.ingestSetupGap);
  if (gap === null) return null;
  return (
    <p className="text-sm text-amber-700 dark:text-amber-400" data-testid="ingest-needs-model">
      <ModelSetupNotice place="ingest" gap={gap} />
    </p>
  );
}
