// The status lines above the hits: waiting, failure, and what the result leaves out.
import { Icon } from "../../components/Icon";
import { useTranslate } from "../../i18n/I18nProvider";
import { MOTION_AFTER_WAIT } from "./motion";
import type { SearchNotice } from "./searchNotices";

const NOTE = "rounded-md px-3 py-2 text-xs";

function NoticeLine({ notice }: { notice: SearchNotice }) {
  const t = useTranslate();
  switch (notice.kind) {
    case "running":
      return (
        <div
          role="status"
          aria-live="polite"
          className="pointer-events-none absolute inset-x-3 bottom-3 z-20 flex items-center gap-2 rounded-lg border border-hairline bg-surface px-3 py-2 text-xs text-ink shadow-lg"
        >
          <Icon name="spinner" className={`h-4 w-4 shrink-0 animate-spin text-accent ${MOTION_AFTER_WAIT}`} />
          {t(notice.rebuilding ? "search.indexBuilding" : "search.running")}
        </div>
      );
    case "error":
      return (
        <div role="alert" className={`${NOTE} break-words border border-red-500/30 bg-error-bg text-red-600 dark:text-red-400`}>
          {notice.message}
        </div>
      );
    case "empty":
      return <div className={`${NOTE} text-ink-muted`}>{t("search.empty")}</div>;
    case "timeout":
      return <div className={`${NOTE} bg-amber-500/10 text-amber-700 dark:text-amber-300`}>{t("search.timeout")}</div>;
    case "truncated":
      return <div className={`${NOTE} bg-amber-500/10 text-amber-700 dark:text-amber-300`}>{t("search.truncated")}</div>;
    case "skipped":
      return <div className={`${NOTE} text-ink-muted`}>{t("search.skipped", { count: notice.count })}</div>;
  }
}

export function SearchNotices({ notices }: { notices: SearchNotice[] }) {
  return (
    <>
      {notices.map((notice) => (
        <NoticeLine key={notice.kind} notice={notice} />
      ))}
    </>
  );
}
