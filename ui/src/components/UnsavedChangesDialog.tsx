// The question before unsaved changes would be dropped: cancel (focused first; Escape too), don't
// save, or save. The caller names the changes in the title and the message.
import { useId } from "react";
import { useTranslate } from "../i18n/I18nProvider";
import type { UnsavedAnswer } from "../stores/unsavedPromptStore";
import { BUTTON_CLASS, Modal, PRIMARY_BUTTON_CLASS } from "./controls";

export interface UnsavedChangesDialogProps {
  title: string;
  message: string;
  /** The label of the button that drops the changes. */
  discardLabel: string;
  testId: string;
  /** Whether a click beside the panel counts as cancel. */
  cancelOnClickBeside?: boolean;
  onAnswer(answer: UnsavedAnswer): void;
}

export function UnsavedChangesDialog({ title, message, discardLabel, testId, cancelOnClickBeside = false, onAnswer }: UnsavedChangesDialogProps) {
  const t = useTranslate();
  const titleId = useId();
  return (
    <Modal labelledBy={titleId} width="max-w-[440px]" role="alertdialog" onClickBeside={cancelOnClickBeside ? () => onAnswer("cancel") : undefined}>
      <div className="px-6 pt-5 pb-4" data-testid={testId} onKeyDown={(event) => event.key === "Escape" && onAnswer("cancel")}>
        <h2 id={titleId} className="text-base font-semibold">
          {title}
        </h2>
        <p className="mt-2 text-sm break-words text-ink-muted">{message}</p>
        <div className="mt-5 flex justify-end gap-2">
          <button type="button" className={BUTTON_CLASS} data-answer="cancel" onClick={() => onAnswer("cancel")} autoFocus>
            {t("common.cancel")}
          </button>
          <button type="button" className={BUTTON_CLASS} data-answer="discard" onClick={() => onAnswer("discard")}>
            {discardLabel}
          </button>
          <button type="button" className={PRIMARY_BUTTON_CLASS} data-answer="save" onClick={() => onAnswer("save")}>
            {t("common.save")}
          </button>
        </div>
      </div>
    </Modal>
  );
}
