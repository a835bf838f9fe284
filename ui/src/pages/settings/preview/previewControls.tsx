// Controls of the preview pages. Their values live only in the page that shows them; the notice
// on top of every such page says so, and their action buttons stay disabled.
import type { ReactNode } from "react";
import { useTranslate } from "../../../i18n/I18nProvider";
import { Icon } from "../../../components/Icon";
import { BUTTON_CLASS, INPUT_CLASS } from "../../../components/controls";

/** The line on top of every preview page: its values are neither kept nor used. */
export function PreviewNotice() {
  const t = useTranslate();
  return (
    <div role="note" className="flex items-start gap-2 rounded-md border border-hairline bg-canvas px-3 py-2 text-sm text-ink-muted">
      <Icon name="info" className="mt-0.5 h-4 w-4 shrink-0" />
      <span>{t("settings.preview.notice")}</span>
    </div>
  );
}

/** A button of a feature that does not run yet: shown, never pressable. */
export function InactiveButton({ children }: { children: ReactNode }) {
  const t = useTranslate();
  return (
    <button type="button" disabled className={BUTTON_CLASS} title={t("settings.preview.inactive")}>
      {children}
    </button>
  );
}

export function WarningBox({ children }: { children: ReactNode }) {
  return (
    <div className="flex items-start gap-2 rounded-md border border-amber-500/40 bg-amber-500/10 px-3 py-2 text-sm text-amber-700 dark:text-amber-300">
      <Icon name="alert" className="mt-0.5 h-4 w-4 shrink-0" />
      <span>{children}</span>
    </div>
  );
}

export function ButtonGroup<T extends string | number>({
  options,
  value,
  onChange,
  label,
}: {
  options: ReadonlyArray<{ value: T; label: string }>;
  value: T;
  onChange(value: T): void;
  label: string;
}) {
  return (
    <div role="radiogroup" aria-label={label} className="inline-flex flex-wrap overflow-hidden rounded-md border border-hairline">
      {options.map((option) => (
        <button
          key={option.value}
          type="button"
          role="radio"
          aria-checked={option.value === value}
          onClick={() => onChange(option.value)}
          className={`px-3 py-1.5 text-sm ${option.value === value ? "bg-accent-strong text-white dark:text-slate-900" : "text-ink hover:bg-canvas"}`}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}

export function CheckBox({ label, checked, onChange, boxed }: { label: string; checked: boolean; onChange(checked: boolean): void; boxed?: boolean }) {
  return (
    <label className={`inline-flex items-center gap-2 text-sm text-ink ${boxed ? "rounded-md border border-hairline px-2 py-1" : ""}`}>
      <input type="checkbox" checked={checked} onChange={(event) => onChange(event.target.checked)} />
      {label}
    </label>
  );
}

/** A text field whose label names it; `value` starts at the page's default. */
export function TextInput({ id, value, onChange, placeholder }: { id: string; value: string; onChange(value: string): void; placeholder?: string }) {
  return <input id={id} className={INPUT_CLASS} value={value} placeholder={placeholder} onChange={(event) => onChange(event.target.value)} />;
}

export function NumberInput({ id, value, onChange, min }: { id: string; value: number; onChange(value: number): void; min?: number }) {
  return (
    <input
      id={id}
      type="number"
      min={min}
      className={INPUT_CLASS}
      value={value}
      onChange={(event) => onChange(event.target.value === "" ? 0 : Number(event.target.value))}
    />
  );
}

export function TextArea({ id, value, onChange }: { id: string; value: string; onChange(value: string): void }) {
  return <textarea id={id} rows={2} className={`${INPUT_CLASS} font-mono`} value={value} onChange={(event) => onChange(event.target.value)} />;
}
