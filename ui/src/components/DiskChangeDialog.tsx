// The question when the open note changed on disk while it holds unsaved edits: cancel (focused
// first; Escape and a click beside it too), reload the note and drop the edits, or write the
// edits over the other program's change. Laid out as the unsaved-changes question.
import { useId } from "react";
import { useTranslate } from "../i18n/I18nProvider";
import { useDiskChangePromptStore } from "../stores/diskChanges";
import { BUTTON_CLASS, Modal, PRIMARY_BUTTON_CLASS } from "./controls";

export function DiskChangeDialog() {
  const t = useTranslate();
  const titleId = useId();
  const name = useDiskChangePromptStore((state) => state.asking);
  const answer = useDiskChangePromptStore((state) => state.answer);
  if (name === null) return null;
  return (
    <Modal labelledBy={titleId} width="max-w-[440px]" role="alertdialog" onClickBeside={() => answer("cancel")}>
      <div className="px-6 pt-5 pb-4" data-testid="disk-change-dialog" onKeyDown={(event) => event.key === "Escape" && answer("cancel")}>
        <h2 id={titleId} className="text-base font-semibold">
          {t("docs.diskChange.title")}
        </h2>
        <p className="mt-2 text-sm break-words text-ink-muted">{t("docs.diskChange.message", { name })}</p>
        <div className="mt-5 flex flex-wrap justify-end gap-2">
          <button type="button" className={BUTTON_CLASS} data-answer="cancel" onClick={() => answer("cancel")} autoFocus>
            {t("common.cancel")}
          </button>
          <button type="button" className={BUTTON_CLASS} data-answer="reload" onClick={() => answer("reload")}>
            {t("docs.diskChange.reload")}
          </button>
          <button type="button" className={PRIMARY_BUTTON_CLASS} data-answer="overwrite" onClick={() => answer("overwrite")}>
            {t("docs.diskChange.overwrite")}
          </button>
        </div>
      </div>
    </Modal>
  );
}
