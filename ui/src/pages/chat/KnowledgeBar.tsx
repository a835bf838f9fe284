// The head of the AI page, one row high so that the conversation keeps the window's height: the
// knowledge base in a line and the ingest buttons, the job's progress below when there is one,
// and the wiki's folder, the token usage and what ingestion does behind a disclosure.
import { useState } from "react";
import { useTranslate } from "../../i18n/I18nProvider";
import { Icon } from "../../components/Icon";
import { useAiStore } from "./aiStore";
import { tokenTotal } from "./chatText";
import { IngestButtons, IngestNeedsModel, IngestProgress } from "./IngestPanel";

function WikiSummary() {
  const t = useTranslate();
  const wiki = useAiStore((state) => state.wiki);
  if (!wiki) return <span className="truncate text-ink-muted">{t("ai.ingest.noRepo")}</span>;
  return (
    <span className="truncate text-ink-muted" data-testid="wiki-status">
      {`${t("ai.ingest.summary", { pages: wiki.pages, sources: wiki.sources })} · ${t(wiki.index_exists ? "ai.ingest.indexReady" : "ai.ingest.indexMissing")}`}
    </span>
  );
}

function TokenUsage() {
  const t = useTranslate();
  const usage = useAiStore((state) => state.usage);
  const lastChatUsage = useAiStore((state) => state.lastChatUsage);
  const session = useAiStore((state) => state.sessions.find((entry) => entry.id === state.activeSessionId));
  return (
    <div className="text-ink-muted" data-testid="usage">
      <h3 className="font-semibold text-ink">{t("ai.usage.title")}</h3>
      {usage ? (
        <>
          <p>
            {t("ai.usage.global", {
              total: tokenTotal(usage),
              prompt: usage.prompt_tokens,
              completion: usage.completion_tokens,
              calls: usage.calls,
            })}
          </p>
          <p>{t("ai.usage.byTask", { ingest: tokenTotal(usage.by_task.ingest), chat: tokenTotal(usage.by_task.chat) })}</p>
          {usage.estimated_calls > 0 && <p>{t("ai.usage.estimated", { count: usage.estimated_calls })}</p>}
        </>
      ) : (
        <p>{t("ai.usage.na")}</p>
      )}
      <p>
        {t("ai.usage.session", { session: tokenTotal(session), last: tokenTotal(lastChatUsage) })}
        {lastChatUsage?.estimated && ` · ${t("ai.usage.estimatedLast")}`}
      </p>
    </div>
  );
}

function KnowledgeDetails() {
  const t = useTranslate();
  const root = useAiStore((state) => state.wiki?.root);
  return (
    <div className="mt-3 grid gap-4 border-t border-hairline pt-3 lg:grid-cols-2">
      <div className="text-ink-muted">
        <h3 className="font-semibold text-ink">{t("ai.ingest.title")}</h3>
        <p>{t("ai.ingest.hint")}</p>
        {root && <p className="break-all">{root}</p>}
      </div>
      <TokenUsage />
    </div>
  );
}

export function KnowledgeBar() {
  const t = useTranslate();
  const wikiError = useAiStore((state) => state.wikiError);
  const [open, setOpen] = useState(false);

  return (
    <section aria-label={t("ai.ingest.wikiTitle")} className="flex flex-col gap-2 rounded-xl border border-hairline bg-surface px-4 py-2.5 text-sm">
      <div className="flex items-center gap-3">
        <button
          type="button"
          aria-expanded={open}
          title={t("ai.ingest.details")}
          onClick={() => setOpen((shown) => !shown)}
          className="flex min-w-0 flex-1 items-center gap-2 rounded text-left"
        >
          <Icon name={open ? "chevronDown" : "chevronRight"} className="h-4 w-4 shrink-0 text-ink-muted" />
          <h2 className="shrink-0 font-semibold text-ink">{t("ai.ingest.wikiTitle")}</h2>
          <WikiSummary />
        </button>
        <IngestButtons />
      </div>
      {wikiError && <p className="text-red-600 dark:text-red-400">{wikiError}</p>}
      <IngestNeedsModel />
      <IngestProgress />
      {open && <KnowledgeDetails />}
    </section>
  );
}
