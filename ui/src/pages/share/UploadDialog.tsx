// Uploads one file as a shared document, with a cloud of the project's tags to pick from.
import { useEffect, useState } from "react";
import { useTranslate } from "../../i18n/I18nProvider";
import { BUTTON_CLASS, INPUT_CLASS, PRIMARY_BUTTON_CLASS } from "../../components/controls";
import { errorMessage } from "../../lib/appError";
import { pickUploadFile } from "../../lib/commands/files";
import { sharedListTags, uploadSharedDocument, type SharedTag } from "../../lib/commands/share";
import { DialogFrame } from "./DialogFrame";
import { addTagToField, fileNameOf, tagCloudStep, FALLBACK_SHARED_TAGS } from "./uploadTags";

// The tags of the first successful load, kept until the front end is reloaded.
let tagCopy: SharedTag[] | null = null;

const TAG_COLOURS = [
  "text-rose-500", "text-emerald-500", "text-sky-500", "text-violet-500",
  "text-amber-500", "text-pink-500", "text-teal-500", "text-indigo-500",
];
const TAG_SIZES = ["text-xs", "text-sm", "text-base", "text-lg", "text-xl", "text-2xl"];

interface UploadDialogProps {
  onClose(): void;
  onUploaded(): void;
  onBatch(): void;
}

function useTagCloud() {
  const t = useTranslate();
  const [tags, setTags] = useState<SharedTag[]>(tagCopy ?? []);
  const [message, setMessage] = useState<string | null>(null);
  useEffect(() => {
    if (tagCopy) return;
    let open = true;
    sharedListTags()
      .then((reply) => {
        tagCopy = reply;
        if (open) setTags(reply);
      })
      .catch((failure) => {
        if (!open) return;
        const detail = errorMessage(failure);
        setMessage(detail ? t("share.dialog.tagsFailed", { message: detail }) : t("share.dialog.tagsFailedPlain"));
        setTags(FALLBACK_SHARED_TAGS.map((name) => ({ name, weight: 1 })));
      });
    return () => {
      open = false;
    };
  }, [t]);
  return { tags, message };
}

export function UploadDialog({ onClose, onUploaded, onBatch }: UploadDialogProps) {
  const t = useTranslate();
  const [name, setName] = useState("");
  const [category, setCategory] = useState("");
  const [tagsField, setTagsField] = useState("");
  const [description, setDescription] = useState("");
  const [file, setFile] = useState<{ path: string; name: string } | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const cloud = useTagCloud();

  const chooseFile = async () => {
    try {
      const path = await pickUploadFile();
      if (!path) return;
      const fileName = fileNameOf(path);
      setFile({ path, name: fileName });
      setMessage(null);
      if (name.trim() === "") setName(fileName);
    } catch {
      setMessage(t("share.dialog.pickFileFailed"));
    }
  };

  const save = async () => {
    if (name.trim() === "") return setMessage(t("share.dialog.needName"));
    if (!file) return setMessage(t("share.dialog.needFile"));
    setSaving(true);
    try {
      await uploadSharedDocument({
        filePath: file.path,
        docName: name.trim(),
        category: category.trim(),
        docTags: tagsField.trim(),
        description: description.trim(),
      });
      onUploaded();
    } catch (failure) {
      setMessage(t("share.dialog.uploadFailed", { message: errorMessage(failure) || t("share.dialog.unknownError") }));
      setSaving(false);
    }
  };

  const field = (label: string, value: string, onChange: (value: string) => void) => (
    <label className="block text-sm">
      {label}
      <input className={`${INPUT_CLASS} mt-1`} placeholder={label} value={value} onChange={(event) => onChange(event.target.value)} />
    </label>
  );

  return (
    <DialogFrame
      title={t("share.dialog.title")}
      titleId="share-upload-title"
      onClose={onClose}
      headerAction={
        <button type="button" className={BUTTON_CLASS} onClick={onBatch}>
          {t("share.dialog.batch")}
        </button>
      }
    >
      <div className="grid gap-3">
        {field(t("share.dialog.name"), name, setName)}
        {field(t("share.dialog.category"), category, setCategory)}
        {field(t("share.dialog.tags"), tagsField, setTagsField)}
        <section>
          <h3 className="text-sm">{t("share.dialog.existingTags")}</h3>
          {cloud.message && <p className="text-xs text-red-600">{cloud.message}</p>}
          <div className="mt-1 flex max-h-40 flex-wrap items-baseline gap-x-3 gap-y-1 overflow-y-auto rounded-md border border-hairline p-2">
            {cloud.tags.length === 0 ? (
              <span className="text-xs text-ink-muted">{t("share.dialog.tagsLoading")}</span>
            ) : (
              cloud.tags.map((tag, index) => (
                <span
                  key={`${tag.name}-${index}`}
                  role="button"
                  tabIndex={0}
                  className={`share-tag cursor-pointer hover:underline ${TAG_COLOURS[index % 8]} ${TAG_SIZES[tagCloudStep(tag.weight, cloud.tags)]}`}
                  title={t("share.dialog.tagTip", { name: tag.name, weight: tag.weight })}
                  onClick={() => setTagsField((field) => addTagToField(field, tag.name))}
                  onKeyDown={(event) => {
                    if (event.key !== "Enter" && event.key !== " ") return;
                    event.preventDefault();
                    setTagsField((field) => addTagToField(field, tag.name));
                  }}
                >
                  {tag.name}
                </span>
              ))
            )}
          </div>
        </section>
        {field(t("share.dialog.description"), description, setDescription)}
        <div className="text-sm">
          {t("share.dialog.fileRow")} <span className="text-xs text-ink-muted">{t("share.dialog.maxSize")}</span>
          <div className="mt-1 flex items-center gap-2">
            <button type="button" className={BUTTON_CLASS} onClick={() => void chooseFile()}>
              {t("share.dialog.attach")}
            </button>
            {file && (
              <span className="truncate" title={file.path}>
                {file.name}
              </span>
            )}
          </div>
        </div>
        {message && (
          <p role="alert" className="text-sm text-red-600 dark:text-red-400">
            {message}
          </p>
        )}
        <div className="flex justify-end">
          <button type="button" className={PRIMARY_BUTTON_CLASS} disabled={saving} onClick={() => void save()}>
            {saving ? t("share.dialog.uploading") : t("share.dialog.save")}
          </button>
        </div>
      </div>
    </DialogFrame>
  );
}
