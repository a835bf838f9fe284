// The frame of the share page's dialogs: closes on Escape and on a press outside the card, unless
// the dialog is busy.
import { useEffect, type ReactNode } from "react";
import { useTranslate } from "../../i18n/I18nProvider";
import { ICON_BUTTON_CLASS } from "../../components/controls";
import { Icon } from "../../components/Icon";

interface DialogFrameProps {
  title: string;
  titleId: string;
  onClose(): void;
  /** While busy the dialog stays open; the close button shows `busyTip`. */
  busy?: boolean;
  busyTip?: string;
  headerAction?: ReactNode;
  children: ReactNode;
}

export function DialogFrame({ title, titleId, onClose, busy = false, busyTip, headerAction, children }: DialogFrameProps) {
  const t = useTranslate();
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape" && !busy) onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [busy, onClose]);
  return (
    <div
      className="fixed inset-0 z-[80] flex items-center justify-center bg-black/50 p-6"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget && !busy) onClose();
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className="selectable flex max-h-full w-full max-w-[760px] flex-col overflow-hidden rounded-xl border border-hairline bg-surface text-ink shadow-2xl"
      >
        <header className="flex items-center gap-3 border-b border-hairline px-5 py-3">
          <h2 id={titleId} className="flex-1 text-base font-semibold">
            {title}
          </h2>
          {headerAction}
          <button
            type="button"
            className={ICON_BUTTON_CLASS}
            onClick={onClose}
            disabled={busy}
            title={busy && busyTip ? busyTip : t("share.dialog.close")}
            aria-label={t("share.dialog.closeLabel")}
          >
            <Icon name="close" className="h-4 w-4" />
          </button>
        </header>
        <div className="min-h-0 flex-1 overflow-y-auto px-5 py-4">{children}</div>
      </div>
    </div>
  );
}
