// Closing the main window, however it is asked for (the window manager, the title bar's close
// button, Ctrl+Q): with unsaved changes in the open note the user is asked first. Cancel keeps the
// window and the text; save closes once the note is saved (a failed save keeps the window, with
// its error shown); don't save closes and drops the text kept of the note. Quitting by a signal
// does not come here: the kept text is then offered at the next start.
import { appWindows, currentWindow, isDesktopShell, type CloseRequest } from "../shell/bridge";
import { settleUnsavedChanges, useDocumentStore } from "../stores/documentStore";
import { forgetUnsavedText } from "../stores/unsavedNoteKeeper";

export const MAIN_WINDOW_LABEL = "main";

/** Whether a key press asks to quit (Ctrl+Q, nothing else held). */
export function isQuitKey(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "shiftKey" | "altKey" | "metaKey">): boolean {
  return event.ctrlKey && !event.shiftKey && !event.altKey && !event.metaKey && event.key.toLowerCase() === "q";
}

/** Decides a close request: stops it when the user keeps the window. */
export async function decideMainWindowClose(request: Pick<CloseRequest, "preventDefault">): Promise<void> {
  if (!useDocumentStore.getState().isDirty) return;
  if (!(await settleUnsavedChanges("close"))) return request.preventDefault();
  await forgetUnsavedText();
}

function onKeyDown(event: KeyboardEvent): void {
  if (!isQuitKey(event)) return;
  event.preventDefault();
  void currentWindow.close().catch(() => {});
}

/** Watches the main window's close requests and Ctrl+Q; answers the function that stops both. */
export function watchMainWindowClose(): () => void {
  if (!isDesktopShell()) return () => {};
  window.addEventListener("keydown", onKeyDown, true);
  const unlisten = appWindows.onCloseRequested(MAIN_WINDOW_LABEL, decideMainWindowClose);
  return () => {
    window.removeEventListener("keydown", onKeyDown, true);
    void unlisten.then((stop) => stop());
  };
}
