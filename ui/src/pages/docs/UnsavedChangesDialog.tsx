// The question before unsaved changes would be dropped. A click beside the panel counts as cancel.
import { useId } from "react";
import { BUTTON_CLASS, PRIMARY_BUTTON_CLASS } from "../../components/controls";
import { useTranslate } from "../../i18n/I18nProvider";
import { useUnsavedPromptStore } from "../../stores/unsavedPromptStore";

export function UnsavedChangesDialog() {
  const t = useTranslate();
  const titleId = useId();
  const asking = useUnsavedPromptStore((state) => state.asking);
  const answer = useUnsavedPromptStore((state) => state.answer);
  if (!asking) return null;
  return (
    <div
      className="fixed inset-0 z-[80] flex items-center justify-center bg-black/50 p-6"
      onMouseDown={(event) => event.target === event.currentTarget && answer("cancel")}
      onKeyDown={(event) => event.key === "Escape" && answer("cancel")}
    >
      <div
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={titleId}
        data-testid="unsaved-dialog"
        className="selectable w-full max-w-[440px] rounded-xl border border-hairline bg-surface px-6 pt-5 pb-4 text-ink shadow-2xl"
      >
        <h2 id={titleId} className="text-base font-semibold">
          {t("docs.unsaved.title")}
        </h2>
        <p className="mt-2 text-sm text-ink-muted">{t("docs.unsaved.message")}</p>
        <div className="mt-5 flex justify-end gap-2">
          <button type="button" className={BUTTON_CLASS} data-answer="cancel" onClick={() => answer("cancel")} autoFocus>
            {t("common.cancel")}
          </button>
          <button type="button" className={BUTTON_CLASS} data-answer="discard" onClick={() => answer("discard")}>
            {t("docs.unsaved.discard")}
          </button>
          <button type="button" className={PRIMARY_BUTTON_CLASS} data-answer="save" onClick={() => answer("save")}>
            {t("common.save")}
          </button>
        </div>
      </div>
    </div>
  );
}
