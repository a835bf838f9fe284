// The mind-map page: a header with the open map and its actions, the editor frame below it.
import { useRef } from "react";
import { BUTTON_CLASS, ErrorBanner, PRIMARY_BUTTON_CLASS } from "../../components/controls";
import { Icon } from "../../components/Icon";
import { UnsavedChangesDialog } from "../../components/UnsavedChangesDialog";
import { useTranslate } from "../../i18n/I18nProvider";
import { useMindMapEditor } from "./useMindMapEditor";

// The version query makes the shell's cache load the host page anew after an update.
const FRAME_URL = "/kityminder/index.html?v=2026-10-14";
const IMPORT_ACCEPT = ".km,.json,.md,.markdown";

export default function MindMapPage() {
  const t = useTranslate();
  const editor = useMindMapEditor();
  const importInput = useRef<HTMLInputElement>(null);
  const noFile = !editor.file;

  return (
    <div className="flex h-full min-h-0 flex-col">
      <header className="flex flex-wrap items-center gap-2 border-b border-hairline px-4 py-2">
        <h1 className="text-sm font-semibold">{t("mindmap.title")}</h1>
        <span className="flex min-w-0 flex-1 text-sm text-ink-muted" data-testid="mindmap-file">
          <span className="truncate">{editor.shownFile ?? t("mindmap.noFile")}</span>
          {editor.dirty && <span className="shrink-0 whitespace-pre">{` · ${t("mindmap.unsavedFlag")}`}</span>}
        </span>
        <button type="button" className={BUTTON_CLASS} disabled={noFile} data-export="markdown" onClick={() => void editor.exportAs("markdown")}>
          <Icon name="markdown" className="h-4 w-4" />
          {t("mindmap.exportMarkdown")}
        </button>
        <button type="button" className={BUTTON_CLASS} disabled={noFile} data-export="json" onClick={() => void editor.exportAs("json")}>
          <Icon name="fileJson" className="h-4 w-4" />
          {t("mindmap.exportKm")}
        </button>
        <button type="button" className={BUTTON_CLASS} disabled={noFile} data-export="png" onClick={() => void editor.exportAs("png")}>
          <Icon name="imageDown" className="h-4 w-4" />
          {t("mindmap.exportPng")}
        </button>
        <button type="button" className={BUTTON_CLASS} disabled={noFile} data-testid="mindmap-import" onClick={() => importInput.current?.click()}>
          <Icon name="fileUp" className="h-4 w-4" />
          {t("mindmap.import")}
        </button>
        <input ref={importInput} type="file" accept={IMPORT_ACCEPT} hidden data-testid="mindmap-import-input" onChange={(event) => void editor.importFile(event)} />
        <button
          type="button"
          className={PRIMARY_BUTTON_CLASS}
          disabled={noFile || editor.saving}
          data-testid="mindmap-save"
          onClick={() => void editor.save()}
        >
          <Icon name="save" className="h-4 w-4" />
          {t("common.save")}
        </button>
      </header>
      <div className="relative min-h-0 flex-1">
        <iframe key={editor.frameKey} ref={editor.frameRef} title={t("mindmap.frameTitle")} src={FRAME_URL} className="h-full w-full border-0" />
        {noFile && <FrameCover text={t("mindmap.pickHint")} />}
        {!noFile && editor.loading && <FrameCover text={t("mindmap.loading")} />}
      </div>
      {editor.error && (
        <div className="border-t border-hairline p-2" data-testid="mindmap-error">
          <ErrorBanner message={editor.error} onClose={editor.dismissError} />
        </div>
      )}
      {editor.pendingTarget !== null && editor.openPath && (
        <UnsavedChangesDialog
          title={t("mindmap.unsavedTitle")}
          message={t("mindmap.unsavedMessage", { name: editor.openPath })}
          discardLabel={t("mindmap.discard")}
          testId="mindmap-unsaved-dialog"
          onAnswer={(answer) => void editor.answerUnsaved(answer)}
        />
      )}
    </div>
  );
}

function FrameCover({ text }: { text: string }) {
  return (
    <div className="absolute inset-0 flex items-center justify-center bg-surface text-sm text-ink-muted" data-testid="mindmap-cover">
      {text}
    </div>
  );
}
