// An in-page yes/no question (the shell's window.confirm answers a promise, so pages never use it).
import { useId } from "react";
import { useTranslate } from "../../i18n/I18nProvider";
import { BUTTON_CLASS, Modal } from "../../components/controls";

interface ConfirmDialogProps {
  title: string;
  message: string;
  confirmLabel: string;
  onAnswer(yes: boolean): void;
}

export function ConfirmDialog({ title, message, confirmLabel, onAnswer }: ConfirmDialogProps) {
  const t = useTranslate();
  const titleId = useId();
  return (
    <Modal labelledBy={titleId} width="max-w-[420px]" role="alertdialog">
      <div className="px-6 pt-5 pb-4" onKeyDown={(event) => event.key === "Escape" && onAnswer(false)}>
        <h2 id={titleId} className="text-base font-semibold">
          {title}
        </h2>
        <p className="mt-2 text-sm text-ink-muted">{message}</p>
        <div className="mt-5 flex justify-end gap-2">
          <button type="button" className={BUTTON_CLASS} onClick={() => onAnswer(false)} autoFocus>
            {t("common.cancel")}
          </button>
          <button
            type="button"
            className="inline-flex items-center rounded-md bg-red-600 px-3 py-1.5 text-sm font-medium text-white transition-colors hover:bg-red-500"
            onClick={() => onAnswer(true)}
          >
            {confirmLabel}
          </button>
        </div>
      </div>
    </Modal>
  );
}
