// The tree's two dialogs: a name dialog (create, rename) and the delete confirmation. While an
// operation runs, nothing closes them; a failure keeps them open with its message.
import { useEffect, useId, useRef, useState, type ReactNode } from "react";
import { BUTTON_CLASS, INPUT_CLASS, PRIMARY_BUTTON_CLASS } from "../components/controls";
import { useTranslate } from "../i18n/I18nProvider";
import { errorMessage } from "../lib/appError";

/** The part of a file name to select for a rename: before its last ".", or all of it. */
export function renameSelection(name: string): [number, number] {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? [0, dot] : [0, name.length];
}

/** Runs `action`; answers its failure's message, or null once it succeeded. */
function useBusyAction(action: () => Promise<void>) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const run = async () => {
    setBusy(true);
    setError(null);
    try {
      await action();
    } catch (failure) {
      setError(errorMessage(failure));
      setBusy(false);
    }
  };
  return { busy, error, run };
}

interface DialogFrameProps {
  title: string;
  busy: boolean;
  onCancel(): void;
  testId: string;
  children: ReactNode;
}

function DialogFrame({ title, busy, onCancel, testId, children }: DialogFrameProps) {
  const titleId = useId();
  const cancel = () => !busy && onCancel();
  // Escape counts wherever the focus is; one listener for the dialog's life reads the latest state.
  const cancelRef = useRef(cancel);
  cancelRef.current = cancel;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => event.key === "Escape" && cancelRef.current();
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);
  return (
    <div
      className="fixed inset-0 z-[80] flex items-center justify-center bg-black/50 p-6"
      onMouseDown={(event) => event.target === event.currentTarget && cancel()}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        data-testid={testId}
        className="selectable w-full max-w-[440px] rounded-xl border border-hairline bg-surface px-6 pt-5 pb-4 text-ink shadow-2xl"
      >
        <h2 id={titleId} className="text-base font-semibold">
          {title}
        </h2>
        {children}
      </div>
    </div>
  );
}

function DialogButtons({ busy, confirmLabel, confirmDisabled, danger, onCancel, onConfirm }: {
  busy: boolean;
  confirmLabel: string;
  confirmDisabled: boolean;
  danger?: boolean;
  onCancel(): void;
  onConfirm(): void;
}) {
  const t = useTranslate();
  const confirmClass = danger ? `${BUTTON_CLASS} border-red-500/40 text-red-600 dark:text-red-400` : PRIMARY_BUTTON_CLASS;
  return (
    <div className="mt-5 flex justify-end gap-2">
      <button type="button" className={BUTTON_CLASS} disabled={busy} onClick={onCancel}>
        {t("common.cancel")}
      </button>
      <button type="button" className={confirmClass} data-testid="dialog-confirm" disabled={confirmDisabled || busy} onClick={onConfirm}>
        {busy ? t("fileTree.dialog.busy") : confirmLabel}
      </button>
    </div>
  );
}

const ERROR_TEXT = "mt-2 text-xs text-red-600 dark:text-red-400";

export interface NameDialogProps {
  title: string;
  subtitle: string;
  placeholder: string;
  hint?: string;
  confirmLabel: string;
  /** The current name of a renamed node; empty for a new file. */
  initialName?: string;
  /** Runs the operation with the trimmed name; a rejection is shown in the dialog. */
  onSubmit(name: string): Promise<void>;
  onCancel(): void;
}

export function NameDialog({ title, subtitle, placeholder, hint, confirmLabel, initialName = "", onSubmit, onCancel }: NameDialogProps) {
  const [text, setText] = useState(initialName);
  const inputRef = useRef<HTMLInputElement>(null);
  const { busy, error, run } = useBusyAction(() => onSubmit(text.trim()));
  const blank = text.trim() === "";

  useEffect(() => {
    const input = inputRef.current;
    if (!input) return;
    input.focus();
    if (initialName) input.setSelectionRange(...renameSelection(initialName));
  }, [initialName]);

  return (
    <DialogFrame title={title} busy={busy} onCancel={onCancel} testId="tree-name-dialog">
      <p className="mt-1 truncate text-xs text-ink-muted" title={subtitle}>
        {subtitle}
      </p>
      <input
        ref={inputRef}
        className={`${INPUT_CLASS} mt-3`}
        value={text}
        placeholder={placeholder}
        readOnly={busy}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={(event) => event.key === "Enter" && !blank && !busy && void run()}
      />
      {error ? <p className={ERROR_TEXT}>{error}</p> : hint && <p className="mt-2 text-xs text-ink-muted">{hint}</p>}
      <DialogButtons busy={busy} confirmLabel={confirmLabel} confirmDisabled={blank} onCancel={onCancel} onConfirm={() => void run()} />
    </DialogFrame>
  );
}

export interface DeleteDialogProps {
  title: string;
  path: string;
  onConfirm(): Promise<void>;
  onCancel(): void;
}

export function DeleteDialog({ title, path, onConfirm, onCancel }: DeleteDialogProps) {
  const t = useTranslate();
  const { busy, error, run } = useBusyAction(onConfirm);
  return (
    <DialogFrame title={title} busy={busy} onCancel={onCancel} testId="tree-delete-dialog">
      <p className="mt-2 text-sm">{t("fileTree.dialog.deleteMessage")}</p>
      <p className="mt-2 break-all text-xs text-ink-muted">{path}</p>
      {error && <p className={ERROR_TEXT}>{error}</p>}
      <DialogButtons
        busy={busy}
        danger
        confirmLabel={t("fileTree.menu.delete")}
        confirmDisabled={false}
        onCancel={onCancel}
        onConfirm={() => void run()}
      />
    </DialogFrame>
  );
}
