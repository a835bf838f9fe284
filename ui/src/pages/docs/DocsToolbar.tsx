// The page's top row: open, history, the view group, save, save as, export, find, undo and redo,
// then the note's name with its unsaved badge. Only the name gives way when the row is short: it
// is cut with an ellipsis and shown whole in its tooltip.
import { useNavigate } from "react-router";
import { Icon } from "../../components/Icon";
import type { IconRole } from "../../components/icons";
import { preferEditHandle } from "../../documents/documentHandles";
import { useTranslate } from "../../i18n/I18nProvider";
import { useDocumentStore } from "../../stores/documentStore";
import { EDITOR_MODES, type EditorMode } from "../../stores/editorModeStore";

const TOOL =
  "inline-flex h-8 shrink-0 items-center gap-1.5 rounded-md px-1.5 text-sm text-ink-muted transition-colors hover:bg-canvas hover:text-ink disabled:opacity-40 disabled:hover:bg-transparent";

function Tool({ icon, label, onClick, disabled, id }: { icon: IconRole; label: string; onClick(): void; disabled?: boolean; id: string }) {
  return (
    <button type="button" className={TOOL} title={label} aria-label={label} onClick={onClick} disabled={disabled} data-tool={id}>
      <Icon name={icon} className="h-4 w-4" />
    </button>
  );
}

interface DocsToolbarProps {
  mode: EditorMode;
  showOpen: boolean;
  exporting: boolean;
  onMode(mode: EditorMode): void;
  onSave(): void;
  onSaveAs(): void;
  onExport(): void;
  onFind(): void;
}

export function DocsToolbar({ mode, showOpen, exporting, onMode, onSave, onSaveAs, onExport, onFind }: DocsToolbarProps) {
  const t = useTranslate();
  const navigate = useNavigate();
  const opening = useDocumentStore((state) => state.opening);
  const saving = useDocumentStore((state) => state.saving);
  const isDirty = useDocumentStore((state) => state.isDirty);
  const name = useDocumentStore((state) => state.name);
  const readOnly = useDocumentStore((state) => state.readOnly);
  const reading = mode === "read";
  return (
    <div className="flex items-center gap-1 border-b border-hairline bg-surface px-3 py-1.5">
      {showOpen && (
        <Tool id="open" icon="folderOpen" label={t("docs.openFile")} onClick={() => void useDocumentStore.getState().openDocument()} disabled={opening} />
      )}
      <Tool id="back" icon="arrowLeft" label={t("common.back")} onClick={() => navigate(-1)} />
      <Tool id="forward" icon="arrowRight" label={t("common.forward")} onClick={() => navigate(1)} />
      <div className="mx-1 flex shrink-0 rounded-md border border-hairline p-0.5" role="radiogroup" aria-label={t("docs.mode.group")}>
        {EDITOR_MODES.map((candidate) => (
          <button
            key={candidate}
            type="button"
            role="radio"
            aria-checked={candidate === mode}
            data-mode={candidate}
            title={t(`docs.mode.${candidate}Title`)}
            onClick={() => onMode(candidate)}
            className={`whitespace-nowrap rounded px-2 py-0.5 text-xs transition-colors ${candidate === mode ? "bg-accent-strong text-white dark:text-slate-900" : "text-ink-muted hover:bg-canvas hover:text-ink"}`}
          >
            {t(`docs.mode.${candidate}`)}
          </button>
        ))}
      </div>
      <Tool id="save" icon="save" label={t("common.save")} onClick={onSave} disabled={saving || !isDirty} />
      <Tool id="saveAs" icon="fileDown" label={t("docs.saveAs")} onClick={onSaveAs} disabled={saving} />
      <Tool id="exportPdf" icon="printer" label={t("docs.exportPdf")} onClick={onExport} disabled={exporting} />
      <Tool id="find" icon="search" label={t("docs.find.open")} onClick={onFind} disabled={reading} />
      <Tool id="undo" icon="undo" label={t("common.undo")} onClick={() => preferEditHandle()?.undo?.()} disabled={reading} />
      <Tool id="redo" icon="redo" label={t("common.redo")} onClick={() => preferEditHandle()?.redo?.()} disabled={reading} />
      <div className="ml-3 flex min-w-0 items-center gap-2">
        <span className="truncate text-sm font-medium text-ink" title={name || t("docs.untitled")} data-testid="doc-name">
          {name || t("docs.untitled")}
        </span>
        {isDirty && (
          <span className="shrink-0 rounded bg-amber-500/15 px-1.5 py-0.5 text-xs text-amber-700 dark:text-amber-300" data-testid="unsaved-badge">
            {t("docs.unsavedBadge")}
          </span>
        )}
        {readOnly && (
          <span className="shrink-0 rounded border border-hairline px-1.5 py-0.5 text-xs text-ink-muted" title={t("docs.readOnly.hint")} data-testid="read-only-badge">
            {t("docs.readOnly.badge")}
          </span>
        )}
      </div>
    </div>
  );
}
