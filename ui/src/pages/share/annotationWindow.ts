// The PDF annotation windows, seen from the main window: one window per shared document, told the
// theme as it changes, and closed only once it has handed its last edits to the service.
import { flushPdfAnnotations } from "../../lib/commands/remote";
import { appWindows, askNativeConfirm, listenEvent } from "../../shell/bridge";
import { registerThemeWindow, unregisterThemeWindow } from "../../stores/themeBroadcast";
import type { ResolvedTheme } from "../../stores/themeStore";

export const ANNOTATION_WINDOW_PREFIX = "pdfannot-";

/** The `transport` value that tells the page to talk to the back end through the shell. */
export const DESKTOP_TRANSPORT = "desktop";

/** Sent by an annotation page when a save that the main window asked for has ended: {label, ok, message}. */
export const ANNOTATIONS_FLUSHED_EVENT = "brenlo:annotations-flushed";

/** How long a closing window may take to save before the user is asked what to do. */
export const FLUSH_LIMIT_MS = 15000;

export const annotationWindowLabel = (docId: number) => `${ANNOTATION_WINDOW_PREFIX}${docId}`;

export function annotationWindowUrl(docId: number, name: string, theme: ResolvedTheme): string {
  const query = new URLSearchParams({ transport: DESKTOP_TRANSPORT, docId: String(docId), fname: name, theme });
  return `/pdfannot/index.html?${query.toString()}`;
}

/** Opens the document's annotation window, or focuses it when it is open already. Throws on failure. */
export async function openAnnotationWindow(docId: number, name: string, theme: ResolvedTheme): Promise<void> {
  const label = annotationWindowLabel(docId);
  if ((await appWindows.list()).includes(label)) {
    await appWindows.focus(label);
    return;
  }
  await appWindows.create(label, {
    url: annotationWindowUrl(docId, name, theme),
    title: `批注 - ${name}`,
    width: 1280,
    height: 860,
    minWidth: 960,
    minHeight: 640,
    resizable: true,
    center: true,
    decorations: false,
    shadow: true,
  });
  registerThemeWindow(label);
  await appWindows.onceDestroyed(label, () => unregisterThemeWindow(label));
  let closing = false;
  await appWindows.onCloseRequested(label, async (request) => {
    // A second request while the first one waits closes the window at once.
    if (closing) return;
    closing = true;
    request.preventDefault();
    if (await mayCloseAfterFlush(label)) await appWindows.destroy(label);
    else closing = false;
  });
}

type FlushOutcome = { ok: true } | { ok: false; message: string };

/**
 * Asks the page to save now and waits for its answer. A page that cannot be reached has nothing
 * to save; a failed or overlong save is put to the user, who may keep the window open.
 */
async function mayCloseAfterFlush(label: string): Promise<boolean> {
  const outcome = await flushAndWait(label);
  if (outcome === null || outcome.ok) return true;
  return askNativeConfirm(`批注尚未保存到服务器：${outcome.message}\n仍要关闭窗口吗？关闭后最近的修改将丢失。`);
}

async function flushAndWait(label: string): Promise<FlushOutcome | null> {
  let settle: (outcome: FlushOutcome) => void = () => {};
  const answered = new Promise<FlushOutcome>((resolve) => (settle = resolve));
  const unlisten = await listenEvent(ANNOTATIONS_FLUSHED_EVENT, (payload) => {
    const report = readFlushReport(payload);
    if (report?.label === label) settle(report.outcome);
  });
  const timer = setTimeout(() => settle({ ok: false, message: "保存超时" }), FLUSH_LIMIT_MS);
  try {
    await flushPdfAnnotations(label);
  } catch {
    clearTimeout(timer);
    unlisten();
    return null;
  }
  const outcome = await answered;
  clearTimeout(timer);
  unlisten();
  return outcome;
}

function readFlushReport(payload: unknown): { label: string; outcome: FlushOutcome } | null {
  if (!payload || typeof payload !== "object") return null;
  const fields = payload as Record<string, unknown>;
  if (typeof fields.label !== "string") return null;
  const outcome: FlushOutcome =
    fields.ok === true ? { ok: true } : { ok: false, message: typeof fields.message === "string" ? fields.message : "未知错误" };
  return { label: fields.label, outcome };
}
