// The question before another map replaces one with unsaved changes.
import { useId } from "react";
import { BUTTON_CLASS, Modal, PRIMARY_BUTTON_CLASS } from "../../components/controls";
import { useTranslate } from "../../i18n/I18nProvider";
import type { UnsavedAnswer } from "./useMindMapEditor";

export function MindMapUnsavedDialog({ name, onAnswer }: { name: string; onAnswer(answer: UnsavedAnswer): void }) {
  const t = useTranslate();
  const titleId = useId();
  return (
    <Modal labelledBy={titleId} width="max-w-[440px]" role="alertdialog">
      <div className="px-6 pt-5 pb-4" data-testid="mindmap-unsaved-dialog" onKeyDown={(event) => event.key === "Escape" && onAnswer("cancel")}>
        <h2 id={titleId} className="text-base font-semibold">
          {t("mindmap.unsavedTitle")}
        </h2>
        <p className="mt-2 text-sm break-words text-ink-muted">{t("mindmap.unsavedMessage", { name })}</p>
        <div className="mt-5 flex justify-end gap-2">
          <button type="button" className={BUTTON_CLASS} data-answer="cancel" onClick={() => onAnswer("cancel")} autoFocus>
            {t("common.cancel")}
          </button>
          <button type="button" className={BUTTON_CLASS} data-answer="discard" onClick={() => onAnswer("discard")}>
            {t("mindmap.discard")}
          </button>
          <button type="button" className={PRIMARY_BUTTON_CLASS} data-answer="save" onClick={() => onAnswer("save")}>
            {t("common.save")}
          </button>
        </div>
      </div>
    </Modal>
  );
}
