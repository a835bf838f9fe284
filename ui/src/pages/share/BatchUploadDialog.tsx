// Uploads every file of a folder (of one category) one after another; a failed run can resume
// from the file that failed while the dialog stays open.
import { useCallback, useEffect, useState } from "react";
import { useTranslate } from "../../i18n/I18nProvider";
import { INPUT_CLASS, PRIMARY_BUTTON_CLASS, BUTTON_CLASS } from "../../components/controls";
import { errorMessage } from "../../lib/appError";
import { listFilesByType, pickUploadDirectory } from "../../lib/commands/files";
import { uploadSharedDocument } from "../../lib/commands/share";
import { DialogFrame } from "./DialogFrame";
import { folderOf, runBatchUpload, type BatchFile, type BatchStatus } from "./batchUpload";
import { ShareFileTypeSelect } from "./ShareFileTypeSelect";
import { shareFileType } from "./shareFileTypes";

const STATUS_CLASS: Record<BatchStatus, string> = {
  pending: "text-ink-muted",
  uploading: "text-accent-strong",
  success: "text-emerald-600",
  failed: "text-red-600",
};

interface BatchUploadDialogProps {
  onClose(): void;
  onAllUploaded(): void;
}

export function BatchUploadDialog({ onClose, onAllUploaded }: BatchUploadDialogProps) {
  const t = useTranslate();
  const [folder, setFolder] = useState("");
  const [categoryValue, setCategoryValue] = useState("office");
  const [tags, setTags] = useState("");
  const [files, setFiles] = useState<BatchFile[]>([]);
  const [statuses, setStatuses] = useState<BatchStatus[]>([]);
  const [resumeAt, setResumeAt] = useState<number | null>(null);
  const [scanning, setScanning] = useState(false);
  const [scanMessage, setScanMessage] = useState<string | null>(null);
  const [uploading, setUploading] = useState(false);
  const [doneMessage, setDoneMessage] = useState<string | null>(null);
  const [errorText, setErrorText] = useState<string | null>(null);

  const scan = useCallback(async (root: string, value: string) => {
    if (root === "") return setFiles([]);
    setScanning(true);
    setScanMessage(null);
    try {
      const found = await listFilesByType(root, shareFileType(value).extensions);
      setFiles(found);
      setStatuses(found.map(() => "pending"));
      setResumeAt(null);
      setDoneMessage(null);
    } catch (failure) {
      setFiles([]);
      setStatuses([]);
      setScanMessage(errorMessage(failure) || t("share.dialog.scanFailed"));
    } finally {
      setScanning(false);
    }
  }, [t]);

  useEffect(() => {
    void scan(folder, categoryValue);
  }, [folder, categoryValue, scan]);

  const chooseFolder = async () => {
    try {
      const path = await pickUploadDirectory();
      if (!path) return;
      setDoneMessage(null);
      setFolder(path);
    } catch {
      setScanMessage(t("share.dialog.pickDirectoryFailed"));
    }
  };

  const start = async () => {
    if (uploading || files.length === 0) return;
    setErrorText(null);
    setUploading(true);
    const category = shareFileType(categoryValue).category;
    const outcome = await runBatchUpload(
      files,
      resumeAt ?? 0,
      (file) => uploadSharedDocument({ filePath: file.path, docName: file.name, category, docTags: tags.trim(), description: file.name }),
      (index, status) => setStatuses((previous) => previous.map((old, at) => (at === index ? status : old))),
    );
    setUploading(false);
    setResumeAt(outcome.failedAt);
    if (outcome.failedAt === null) {
      setDoneMessage(t("share.upload.allDone", { count: files.length }));
      onAllUploaded();
    } else {
      const index = outcome.failedAt + 1;
      setErrorText(t("share.upload.itemFailed", { index, message: outcome.message ?? t("share.upload.unknownError") }));
      setDoneMessage(t("share.upload.pausedAt", { index }));
    }
  };

  const done = statuses.filter((status) => status === "success").length;
  const allUploaded = files.length > 0 && done === files.length;
  const startLabel = uploading
    ? t("share.upload.progress", { done, total: files.length })
    : resumeAt !== null
      ? t("share.upload.resumeAt", { index: resumeAt + 1 })
      : allUploaded
        ? t("share.upload.allUploaded")
        : t("share.upload.start");
  const scanLine = scanning
    ? t("share.upload.scanning")
    : folder !== ""
      ? t("share.upload.fileCount", { count: files.length })
      : t("share.upload.noDirectory");

  return (
    <DialogFrame title={t("share.upload.title")} titleId="share-batch-title" onClose={onClose} busy={uploading} busyTip={t("share.upload.pleaseWait")}>
      <div className="grid gap-3 text-sm">
        <label className="block">
          {t("share.upload.directory")}
          <div className="mt-1 flex gap-2">
            <input className={INPUT_CLASS} readOnly value={folder} placeholder={t("share.upload.directoryPlaceholder")} />
            <button type="button" className={BUTTON_CLASS} disabled={uploading} onClick={() => void chooseFolder()}>
              {t("share.upload.pickDirectory")}
            </button>
          </div>
        </label>
        <label className="block">
          {t("share.upload.category")}
          <ShareFileTypeSelect value={categoryValue} disabled={uploading} onChange={setCategoryValue} />
        </label>
        <label className="block">
          {t("share.columns.tags")}
          <input className={`${INPUT_CLASS} mt-1`} value={tags} placeholder={t("share.upload.tagPlaceholder")} onChange={(event) => setTags(event.target.value)} />
        </label>
        <p className="batch-scan-line">
          {t("share.upload.scanResult")}
          {scanLine}
        </p>
        {scanMessage && <p className="text-red-600">{scanMessage}</p>}
        <div className="max-h-64 overflow-y-auto rounded-md border border-hairline">
          <table className="w-full text-left text-sm">
            <thead className="bg-canvas text-xs text-ink-muted">
              <tr>
                <th className="px-2 py-1">{t("share.upload.columns.name")}</th>
                <th className="px-2 py-1">{t("share.upload.directory")}</th>
                <th className="px-2 py-1">{t("share.upload.columns.status")}</th>
              </tr>
            </thead>
            <tbody>
              {files.map((file, index) => (
                <tr key={file.path} className="batch-row border-t border-hairline">
                  <td className="px-2 py-1" title={file.path}>{file.name}</td>
                  <td className="px-2 py-1" title={file.relativePath}>{folderOf(file.relativePath)}</td>
                  <td className={`batch-status px-2 py-1 ${STATUS_CLASS[statuses[index] ?? "pending"]}`} data-status={statuses[index]}>
                    {t(`share.upload.status.${statuses[index] ?? "pending"}`)}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
          {files.length === 0 && (
            <p className="px-3 py-4 text-center text-ink-muted">{scanning ? t("share.upload.scanning") : t("share.upload.noFiles")}</p>
          )}
        </div>
        {errorText && <p role="alert" className="text-red-600">{errorText}</p>}
        {doneMessage && <p role="status">{doneMessage}</p>}
        <div className="flex justify-end">
          <button type="button" className={`batch-start ${PRIMARY_BUTTON_CLASS}`} disabled={uploading || files.length === 0 || allUploaded} onClick={() => void start()}>
            {startLabel}
          </button>
        </div>
      </div>
    </DialogFrame>
  );
}
