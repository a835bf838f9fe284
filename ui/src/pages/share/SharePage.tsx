// The shared documents of the active remote project: a page of them at a time, downloads, PDF
// annotation windows and the two upload dialogs.
import { useEffect, useState } from "react";
import { useTranslate } from "../../i18n/I18nProvider";
import { PageShell } from "../../components/PageShell";
import { INPUT_CLASS, PRIMARY_BUTTON_CLASS } from "../../components/controls";
import { errorMessage } from "../../lib/appError";
import { saveSharedDocument } from "../../lib/commands/share";
import { pickSharedDownloadPath } from "../../lib/commands/files";
import { useRepositoryStore } from "../../stores/repositoryStore";
import { useThemeStore } from "../../stores/themeStore";
import { openAnnotationWindow } from "./annotationWindow";
import { BatchUploadDialog } from "./BatchUploadDialog";
import { ShareTable } from "./ShareTable";
import { UploadDialog } from "./UploadDialog";
import { SHARE_PAGE_SIZES } from "./shareFileTypes";
import { useShareFilterStore } from "./shareFilterStore";
import { sharePageCount, sharePageItems, type ShareRow } from "./shareRows";
import { useShareList } from "./useShareList";

type OpenDialog = "upload" | "batch" | null;

function useActiveRemote() {
  return useRepositoryStore((state) => state.repositories.find((repository) => repository.id === state.activeId)?.remote);
}

export default function SharePage() {
  const t = useTranslate();
  const fileType = useShareFilterStore((state) => state.fileType);
  const remote = useActiveRemote();
  const theme = useThemeStore((state) => state.resolved);
  const [pageSize, setPageSize] = useState(25);
  const [page, setPage] = useState(1);
  const [reload, setReload] = useState(0);
  const [selected, setSelected] = useState<ReadonlySet<number>>(new Set());
  const [status, setStatus] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [dialog, setDialog] = useState<OpenDialog>(null);
  const list = useShareList(page, pageSize, fileType, reload);

  useEffect(() => setPage(1), [fileType]);
  useEffect(() => setStatus(null), [page, pageSize, fileType, reload]);
  useEffect(() => {
    if (list.failed) setSelected(new Set());
  }, [list.failed]);
  const pageCount = sharePageCount(list.total, pageSize);
  useEffect(() => {
    if (page > pageCount) setPage(pageCount);
  }, [page, pageCount]);

  const reloadFromStart = () => {
    setStatus(null);
    setPage(1);
    setReload((count) => count + 1);
  };

  const download = async (row: ShareRow) => {
    setSaving(true);
    try {
      const path = await pickSharedDownloadPath(row.name !== "" ? row.name : `document-${row.id}`);
      if (!path) {
        setStatus(null);
        return;
      }
      setStatus(t("share.savedTo", { path: await saveSharedDocument(row.id, path) }));
    } catch (failure) {
      setStatus(t("share.saveFailed", { message: errorMessage(failure) || t("share.dialog.unknownError") }));
    } finally {
      setSaving(false);
    }
  };

  const annotate = (row: ShareRow) => {
    openAnnotationWindow(row.id, row.name, theme).catch((failure) => {
      const message = errorMessage(failure);
      setStatus(message ? t("share.openAnnotationFailed", { message }) : t("share.openAnnotationFailedPlain"));
    });
  };

  return (
    <PageShell title={t("nav.share")} description={t("share.description")} wide>
      <div className="mb-3 flex flex-wrap items-center gap-3 text-sm">
        <label className="flex items-center gap-2 whitespace-nowrap">
          {t("share.perPage")}
          {/* Left uncontrolled: a controlled select is set back to its value by every commit, and a
              list reply committed as the user picks a size would undo the pick before onChange reads it. */}
          <select
            className={`${INPUT_CLASS} w-20`}
            defaultValue={pageSize}
            onChange={(event) => {
              setPageSize(Number(event.target.value));
              setPage(1);
            }}
          >
            {SHARE_PAGE_SIZES.map((size) => (
              <option key={size} value={size}>
                {size}
              </option>
            ))}
          </select>
        </label>
        <span className="text-ink-muted">{t("share.totalRecords", { count: list.total })}</span>
        <span className="flex-1" />
        <button type="button" className={`share-add ${PRIMARY_BUTTON_CLASS}`} onClick={() => setDialog("upload")}>
          {t("common.add")}
        </button>
      </div>
      {status !== null && (
        <p role="status" className="mb-3 break-all rounded-md border border-hairline bg-canvas px-3 py-2 text-sm">
          {status}
        </p>
      )}
      <ShareTable
        list={list}
        selected={selected}
        onSelect={setSelected}
        saving={saving}
        remote={remote ?? null}
        onDownload={(row) => void download(row)}
        onAnnotate={annotate}
      />
      <Pagination page={page} pageCount={pageCount} onPage={setPage} />
      {dialog === "upload" && (
        <UploadDialog
          onClose={() => setDialog(null)}
          onUploaded={() => {
            setDialog(null);
            reloadFromStart();
          }}
          onBatch={() => setDialog("batch")}
        />
      )}
      {dialog === "batch" && <BatchUploadDialog onClose={() => setDialog(null)} onAllUploaded={reloadFromStart} />}
    </PageShell>
  );
}

function Pagination({ page, pageCount, onPage }: { page: number; pageCount: number; onPage(page: number): void }) {
  const t = useTranslate();
  const button = "min-w-8 rounded-md border border-hairline px-2 py-1 text-sm disabled:opacity-40";
  return (
    <nav className="mt-3 flex items-center justify-end gap-1">
      <button type="button" className={button} disabled={page <= 1} onClick={() => onPage(page - 1)} aria-label={t("share.prevPage")} title={t("share.prevPage")}>
        ‹
      </button>
      {sharePageItems(page, pageCount).map((item, index) =>
        item === "gap" ? (
          <span key={`gap-${index}`} className="px-1 text-ink-muted">
            …
          </span>
        ) : (
          <button
            key={item}
            type="button"
            className={`${button} ${item === page ? "bg-accent-strong text-white dark:text-slate-900" : ""}`}
            aria-current={item === page ? "page" : undefined}
            onClick={() => onPage(item)}
          >
            {item}
          </button>
        ),
      )}
      <button type="button" className={button} disabled={page >= pageCount} onClick={() => onPage(page + 1)} aria-label={t("share.nextPage")} title={t("share.nextPage")}>
        ›
      </button>
    </nav>
  );
}
