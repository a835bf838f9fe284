// The notes the link analysis left out (too large, unreadable, not text), counted in the graph
// page's header with their reasons; the list of paths opens on demand. Nothing when none was.
import { useTranslate } from "../../i18n/I18nProvider";
import { SKIP_REASONS, type SkippedNote } from "../../lib/commands/vaultAnalysis";

export function AnalysisSkippedNotice({ skipped }: { skipped: readonly SkippedNote[] }) {
  const t = useTranslate();
  if (skipped.length === 0) return null;
  const reasons = SKIP_REASONS.map((reason) => ({ reason, count: skipped.filter((note) => note.reason === reason).length }))
    .filter(({ count }) => count > 0)
    .map(({ reason, count }) => t("graph.page.skipReasonCount", { reason: t(`graph.page.skipReason.${reason}`), count }));
  return (
    <details className="text-xs text-ink-muted" data-testid="graph-skipped">
      <summary className="cursor-pointer truncate">
        {t("graph.page.skipped", { count: skipped.length, reasons: reasons.join(" · ") })}
      </summary>
      <ul className="mt-1 max-h-32 overflow-auto">
        {skipped.map((note) => (
          <li key={note.path} className="truncate">
            {t("graph.page.skippedNote", { path: note.path, reason: t(`graph.page.skipReason.${note.reason}`) })}
          </li>
        ))}
      </ul>
    </details>
  );
}
