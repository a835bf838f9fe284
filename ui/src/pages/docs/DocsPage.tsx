// The documents page: one note at a time in one of four views, with its toolbar, formatting row,
// find bar, error banner and loading notice. What it shows follows the location.
import { Suspense, useCallback, useEffect, useState } from "react";
import { useNavigate } from "react-router";
import { ErrorBanner, PRIMARY_BUTTON_CLASS } from "../../components/controls";
import { preferEditHandle, scrollEveryViewToHeading } from "../../documents/documentHandles";
import { takeHeadingRequest } from "../../documents/headingRequest";
import { useTranslate } from "../../i18n/I18nProvider";
import { errorMessage } from "../../lib/invoke";
import { currentRepositoryKind } from "../../stores/dataSourceSelectors";
import { useDataSourceStore } from "../../stores/dataSourceStore";
import { editedText, isDocumentOpen, useDocumentStore } from "../../stores/documentStore";
import { useEditorModeStore, type EditorMode } from "../../stores/editorModeStore";
import { DocsToolbar } from "./DocsToolbar";
import { DocumentViews, loadDocumentViews, OutlineKeeper, useViewsLoadOnFirstInput } from "./lazyNoteParts";
import { currentNoteImageBase } from "./noteImageBase";
import { FindBar } from "./FindBar";
import { FormatRow } from "./FormatRow";
import { useDiskChangeWatch } from "./useDiskChangeWatch";
import { useDocsKeys } from "./useDocsKeys";
import { useFollowLocation } from "./useFollowLocation";
import { useLoadingOverlay } from "./useLoadingOverlay";
import { useReleaseLeftNote } from "./useReleaseLeftNote";
import { useViewReadiness } from "./viewReadiness";
import "./editors.css";

/** Switches the view, first taking the editor's own text into the store. */
function switchMode(next: EditorMode): void {
  const { mode, setMode } = useEditorModeStore.getState();
  if (next === mode) return;
  const text = preferEditHandle()?.getMarkdown?.();
  const store = useDocumentStore.getState();
  if (text !== undefined && text !== store.content) store.updateMarkdown(text);
  setMode(next);
}

/** Whether `value` has been true at any render of the component so far. */
function useEverTrue(value: boolean): boolean {
  const [ever, setEver] = useState(value);
  if (value && !ever) setEver(true);
  return ever || value;
}

/**
 * Once every part of a newly shown note's view is laid out, scrolls it to the heading a link asked
 * for in it, if any.
 */
function useRequestedHeading(allReady: boolean): void {
  useEffect(() => {
    if (!allReady) return;
    const { path } = useDocumentStore.getState();
    const fragment = path === null ? null : takeHeadingRequest(path);
    if (fragment !== null) scrollEveryViewToHeading(fragment);
  }, [allReady]);
}

/** The find bar, recounting when the text changes; only it follows the text on every keystroke. */
function DocsFindBar(props: { recountKey: string; focusSignal: number; onClose(): void }) {
  const content = useDocumentStore((state) => state.content);
  return <FindBar {...props} text={content} />;
}

function NoDocument({ showOpen }: { showOpen: boolean }) {
  const t = useTranslate();
  const opening = useDocumentStore((state) => state.opening);
  return (
    <div className="flex h-full flex-col items-center justify-center gap-2 text-center" data-testid="no-document">
      <h2 className="text-lg font-semibold text-ink">{t("docs.noDocument")}</h2>
      <p className="text-sm text-ink-muted">{t("docs.noDocumentHint")}</p>
      {showOpen && (
        <button type="button" className={`${PRIMARY_BUTTON_CLASS} mt-3`} onClick={() => void useDocumentStore.getState().openDocument()} disabled={opening}>
          {opening ? t("docs.opening") : t("docs.openFile")}
        </button>
      )}
    </div>
  );
}

export default function DocsPage() {
  const t = useTranslate();
  useFollowLocation();
  useDiskChangeWatch();
  useReleaseLeftNote();
  const navigate = useNavigate();
  const mode = useEditorModeStore((state) => state.mode);
  const open = useDocumentStore(isDocumentOpen);
  const opening = useDocumentStore((state) => state.opening);
  const revision = useDocumentStore((state) => state.revision);
  const error = useDocumentStore((state) => state.error);
  const readOnly = useDocumentStore((state) => state.readOnly);
  const showOpen = useDataSourceStore((state) => currentRepositoryKind(state) !== "remote");
  const [exporting, setExporting] = useState(false);
  const [find, setFind] = useState({ open: false, focusSignal: 0 });
  const { allReady, markReady } = useViewReadiness(mode, revision);
  const loading = useLoadingOverlay(opening, revision, allReady);
  useRequestedHeading(allReady);
  // The outline's worker starts with the first note, and stays for the notes after it.
  const outlining = useEverTrue(open);
  // The views' code loads at the user's first input, or as the first note is read if sooner.
  useViewsLoadOnFirstInput();
  useEffect(() => {
    if (opening || open) void loadDocumentViews();
  }, [opening, open]);
  const reading = mode === "read";

  const openFind = useCallback(() => {
    if (useEditorModeStore.getState().mode === "read") return;
    setFind((state) => ({ open: true, focusSignal: state.focusSignal + 1 }));
  }, []);
  const closeFind = useCallback(() => setFind((state) => ({ ...state, open: false })), []);

  // Find ends when the view becomes read and when another note opens.
  useEffect(() => {
    if (reading) closeFind();
  }, [reading, closeFind]);
  useEffect(closeFind, [revision, closeFind]);

  const save = useCallback(() => void useDocumentStore.getState().saveDocument(editedText()), []);
  const saveAs = useCallback(() => void useDocumentStore.getState().saveDocumentAs(editedText()), []);
  const exportPdf = async () => {
    setExporting(true);
    try {
      const { exportDocumentPdf } = await import("./exportPdf");
      await exportDocumentPdf(editedText(), useDocumentStore.getState().name, currentNoteImageBase());
    } catch (failure) {
      useDocumentStore.setState({ error: errorMessage(failure) });
    } finally {
      setExporting(false);
    }
  };

  useDocsKeys({ enabled: open, onSave: save, onFind: openFind, onBack: () => navigate(-1) });

  return (
    <div className="relative flex h-full min-h-0 flex-col" data-testid="docs-page">
      {outlining && (
        <Suspense fallback={null}>
          <OutlineKeeper />
        </Suspense>
      )}
      {open && (
        <>
          <DocsToolbar
            mode={mode}
            showOpen={showOpen}
            exporting={exporting}
            onMode={switchMode}
            onSave={save}
            onSaveAs={saveAs}
            onExport={() => void exportPdf()}
            onFind={openFind}
          />
          {!reading && !readOnly && <FormatRow />}
        </>
      )}
      {error && (
        <div className="px-3 pt-2">
          <ErrorBanner message={error} onClose={() => useDocumentStore.getState().dismissError()} />
        </div>
      )}
      {open && find.open && !reading && <DocsFindBar recountKey={`${mode}:${revision}`} focusSignal={find.focusSignal} onClose={closeFind} />}
      <div className="min-h-0 flex-1">
        {open ? (
          <Suspense fallback={null}>
            <DocumentViews mode={mode} onReady={markReady} />
          </Suspense>
        ) : (
          <NoDocument showOpen={showOpen} />
        )}
      </div>
      {/* Hidden rather than taken out: an element put in or taken out after the view changes the
          view's place among its siblings, and the engine then styles everything in the view
          again, seconds for a long note. */}
      <div className="pointer-events-none absolute inset-x-0 top-24 flex justify-center" role="status" data-testid="docs-loading" hidden={!loading}>
        <span className="rounded-md border border-hairline bg-surface px-3 py-1 text-xs text-ink-muted shadow">{t("common.loading")}</span>
      </div>
    </div>
  );
}
