// The page's messages: toasts at the top centre and a confirmation dialog. Texts are set as text,
// never as markup: they may quote file names and notes.
/** Appends one paragraph per line, as text. */
export function appendLines(host: HTMLElement, lines: readonly string[]): void {
  for (const line of lines) {
    const paragraph = document.createElement("p");
    paragraph.textContent = line;
    host.append(paragraph);
  }
}

export type ToastKind = "info" | "warning" | "error" | "success";

export const TOAST_MS = 4500;

export function showToast(lines: string | readonly string[], kind: ToastKind = "info", durationMs = TOAST_MS): void {
  let host = document.getElementById("toasts");
  if (!host) {
    host = document.createElement("div");
    host.id = "toasts";
    document.body.append(host);
  }
  const toast = document.createElement("div");
  toast.className = `toast toast-${kind}`;
  toast.setAttribute("role", kind === "error" || kind === "warning" ? "alert" : "status");
  appendLines(toast, typeof lines === "string" ? lines.split("\n") : lines);
  host.append(toast);
  setTimeout(() => toast.remove(), durationMs);
}

export interface ConfirmOptions {
  confirmText?: string;
  cancelText?: string;
}

/** Asks a question; resolves true for the primary button, false for cancel or a click outside. */
export function askConfirm(lines: readonly string[], { confirmText = "确定", cancelText = "取消" }: ConfirmOptions = {}): Promise<boolean> {
  return new Promise((resolve) => {
    const backdrop = document.createElement("div");
    backdrop.className = "confirm-backdrop";
    const card = document.createElement("div");
    card.className = "confirm-card";
    card.setAttribute("role", "alertdialog");
    card.setAttribute("aria-modal", "true");
    appendLines(card, lines);
    const buttons = document.createElement("div");
    buttons.className = "confirm-buttons";
    const cancel = document.createElement("button");
    cancel.type = "button";
    cancel.textContent = cancelText;
    const confirm = document.createElement("button");
    confirm.type = "button";
    confirm.className = "primary";
    confirm.textContent = confirmText;
    buttons.append(cancel, confirm);
    card.append(buttons);
    backdrop.append(card);
    const finish = (answer: boolean) => {
      backdrop.remove();
      resolve(answer);
    };
    cancel.addEventListener("click", () => finish(false));
    confirm.addEventListener("click", () => finish(true));
    backdrop.addEventListener("mousedown", (event) => {
      if (event.target === backdrop) finish(false);
    });
    document.body.append(backdrop);
    confirm.focus();
  });
}
