// Controls shared by the pages: the classes of inputs and buttons, a closable error banner, a
// modal panel and an on/off switch.
import type { ReactNode } from "react";
import { useTranslate } from "../i18n/I18nProvider";
import { Icon } from "./Icon";

export const INPUT_CLASS =
  "w-full rounded-md border border-hairline bg-canvas px-3 py-1.5 text-sm text-ink outline-none transition-colors placeholder:text-ink-muted/70 focus:border-accent";
export const BUTTON_CLASS =
  "inline-flex shrink-0 items-center justify-center gap-1.5 rounded-md border border-hairline px-3 py-1.5 text-sm text-ink transition-colors hover:bg-canvas disabled:opacity-50 disabled:hover:bg-transparent";
export const PRIMARY_BUTTON_CLASS =
  "inline-flex shrink-0 items-center justify-center gap-1.5 rounded-md bg-accent-strong px-3 py-1.5 text-sm font-medium text-white transition-colors hover:bg-accent disabled:opacity-50 dark:text-slate-900";
export const ICON_BUTTON_CLASS =
  "inline-flex h-8 w-8 items-center justify-center rounded-md text-ink-muted transition-colors hover:bg-canvas hover:text-ink disabled:opacity-40 disabled:hover:bg-transparent";

export function ErrorBanner({ message, onClose }: { message: ReactNode; onClose(): void }) {
  const t = useTranslate();
  return (
    <div className="flex items-start gap-2 rounded-md border border-red-500/30 bg-error-bg px-3 py-2 text-sm text-red-600 dark:text-red-400">
      <Icon name="alert" className="mt-0.5 h-4 w-4 shrink-0" />
      <span className="min-w-0 flex-1 break-words">{message}</span>
      <button type="button" onClick={onClose} aria-label={t("common.close")} title={t("common.close")} className="shrink-0 rounded p-0.5 hover:bg-red-500/10">
        <Icon name="close" className="h-4 w-4" />
      </button>
    </div>
  );
}

/** A panel over the dimmed window; `onClickBeside`, when given, is called for a press beside the panel. */
export function Modal({ labelledBy, width, role = "dialog", onClickBeside, children }: { labelledBy: string; width: string; role?: "dialog" | "alertdialog"; onClickBeside?: () => void; children: ReactNode }) {
  return (
    <div
      className="fixed inset-0 z-[80] flex items-center justify-center bg-black/50 p-6"
      onMouseDown={onClickBeside && ((event) => event.target === event.currentTarget && onClickBeside())}
    >
      <div
        role={role}
        aria-modal="true"
        aria-labelledby={labelledBy}
        className={`selectable flex max-h-full w-full flex-col overflow-hidden rounded-xl border border-hairline bg-surface text-ink shadow-2xl ${width}`}
      >
        {children}
      </div>
    </div>
  );
}

export interface SwitchProps {
  checked: boolean;
  onChange(checked: boolean): void;
  label: string;
}

/** An on/off switch; `label` names it for assistive technology. */
export function Switch({ checked, onChange, label }: SwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      onClick={() => onChange(!checked)}
      className={`relative inline-flex h-5 w-9 shrink-0 items-center rounded-full transition-colors ${checked ? "bg-accent-strong" : "bg-hairline"}`}
    >
      <span className={`inline-block h-4 w-4 rounded-full bg-white shadow transition-transform ${checked ? "translate-x-[18px]" : "translate-x-0.5"}`} />
    </button>
  );
}
