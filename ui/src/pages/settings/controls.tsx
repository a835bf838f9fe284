// Small controls the settings pages share: a section card, an error banner, a switch row, a
// labelled field, a modal panel, and the classes of inputs and buttons.
import { Children, type ReactNode } from "react";
import { useTranslate } from "../../i18n/I18nProvider";
import { Icon } from "../../components/Icon";
import { Switch, type SwitchProps } from "../../components/Switch";

export const INPUT_CLASS =
  "w-full rounded-md border border-hairline bg-canvas px-3 py-1.5 text-sm text-ink outline-none transition-colors placeholder:text-ink-muted/70 focus:border-accent";
export const BUTTON_CLASS =
  "inline-flex shrink-0 items-center justify-center gap-1.5 rounded-md border border-hairline px-3 py-1.5 text-sm text-ink transition-colors hover:bg-canvas disabled:opacity-50 disabled:hover:bg-transparent";
export const PRIMARY_BUTTON_CLASS =
  "inline-flex shrink-0 items-center justify-center gap-1.5 rounded-md bg-accent-strong px-3 py-1.5 text-sm font-medium text-white transition-colors hover:bg-accent disabled:opacity-50 dark:text-slate-900";
export const ICON_BUTTON_CLASS =
  "inline-flex h-8 w-8 items-center justify-center rounded-md text-ink-muted transition-colors hover:bg-canvas hover:text-ink disabled:opacity-40 disabled:hover:bg-transparent";

export function Section({ title, hint, action, children }: { title: ReactNode; hint?: ReactNode; action?: ReactNode; children?: ReactNode }) {
  return (
    <section className="rounded-xl border border-hairline bg-surface p-5">
      <div className="flex items-start gap-4">
        <div className="min-w-0 flex-1">
          <h2 className="text-base font-semibold text-ink">{title}</h2>
          {hint && <p className="mt-0.5 text-sm text-ink-muted">{hint}</p>}
        </div>
        {action}
      </div>
      {Children.toArray(children).length > 0 && <div className="mt-4">{children}</div>}
    </section>
  );
}

/** A dismissible error line; `onClose` drops the error from its store. */
export function ErrorBanner({ message, onClose }: { message: string; onClose(): void }) {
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

/** A switch at the end of a row that names what it turns on and why. */
export function SwitchRow({ title, hint, ...toggle }: SwitchProps & { title: string; hint: string }) {
  return (
    <div className="flex items-center justify-between gap-4">
      <div>
        <p className="text-sm font-medium">{title}</p>
        <p className="text-xs text-ink-muted">{hint}</p>
      </div>
      <Switch {...toggle} />
    </div>
  );
}

/** A label above its control, with an optional hint below. */
export function Field({ label, htmlFor, hint, children }: { label: string; htmlFor?: string; hint?: ReactNode; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-1">
      <label htmlFor={htmlFor} className="text-sm font-medium text-ink">
        {label}
      </label>
      {children}
      {hint && <p className="text-xs text-ink-muted">{hint}</p>}
    </div>
  );
}

/** A modal panel on a half-transparent backdrop, above the setup dialog. */
export function Modal({ labelledBy, width, role = "dialog", children }: { labelledBy: string; width: string; role?: "dialog" | "alertdialog"; children: ReactNode }) {
  return (
    <div className="fixed inset-0 z-[80] flex items-center justify-center bg-black/50 p-6">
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
