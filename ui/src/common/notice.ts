// Transient notices: short messages in a column at the top centre of the window, callable from
// anywhere (store actions included), so they live outside the React tree. The column is kept by
// reference, never looked up by its id: an element of a note could carry that id too.

export type NoticeKind = "info" | "error";

/** A button in a notice: what it says and what it does (the notice stays until it times out). */
export interface NoticeAction {
  label: string;
  run(): void;
}

const COLUMN_ID = "brenlo-notices";
const DEFAULT_DURATION_MS = 3200;
const FADE_MS = 220;
const REPEAT_WINDOW_MS = 800;

let previous: { message: string; at: number } | null = null;
let column: HTMLElement | null = null;

function noticeColumn(): HTMLElement {
  if (column?.isConnected) return column;
  column = document.createElement("div");
  column.id = COLUMN_ID;
  column.className = "pointer-events-none fixed inset-x-0 top-3 z-[100] flex flex-col items-center gap-2";
  document.body.appendChild(column);
  return column;
}

const KIND_CLASSES: Record<NoticeKind, string> = {
  info: "border-hairline bg-surface text-ink",
  error: "border-red-500/30 bg-error-bg text-red-600 dark:text-red-400",
};

/** The button of a notice; the notice takes clicks only where it has one. */
function actionButton(notice: HTMLElement, action: NoticeAction): HTMLButtonElement {
  notice.classList.add("pointer-events-auto");
  const button = document.createElement("button");
  button.type = "button";
  button.className = "ml-3 font-medium underline";
  button.textContent = action.label;
  button.addEventListener("click", () => action.run());
  return button;
}

/**
 * Shows `message` for `durationMs`, fading in and out, with `action` as a button after it when
 * given. The same message again within 800 ms of the previous notice shows nothing. Never throws.
 */
export function showNotice(
  message: string,
  kind: NoticeKind = "info",
  durationMs = DEFAULT_DURATION_MS,
  action?: NoticeAction,
): void {
  try {
    const now = Date.now();
    if (previous && previous.message === message && now - previous.at < REPEAT_WINDOW_MS) return;
    previous = { message, at: now };

    const notice = document.createElement("div");
    notice.setAttribute("role", kind === "error" ? "alert" : "status");
    notice.className = `selectable max-w-[min(560px,90vw)] rounded-lg border px-4 py-2 text-sm shadow-lg opacity-0 transition-opacity duration-200 ${KIND_CLASSES[kind]}`;
    notice.textContent = message;
    if (action) notice.appendChild(actionButton(notice, action));
    noticeColumn().appendChild(notice);
    requestAnimationFrame(() => notice.classList.replace("opacity-0", "opacity-100"));
    setTimeout(() => {
      notice.classList.replace("opacity-100", "opacity-0");
      setTimeout(() => notice.remove(), FADE_MS);
    }, durationMs);
  } catch {
    // A notice is a courtesy: failing to show one must not break the caller.
  }
}
