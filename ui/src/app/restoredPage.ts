// A page whose web process ended is loaded again by the shell where it was, with "restored=<why>"
// in its address; the parameter leaves the address at start, so that a later reload says nothing.
// A process ended past the memory limit or stopped by the user was most likely taken by what the
// page showed: the page then comes back without it, or it would take the process again and again.
// The main window comes back on the documents page with its tree and the note not opened; a viewer
// window comes back without its note. The notice names the note left out and, in the main window,
// offers to open it in the source view, which shows its text without drawing what it holds.
import { showNotice, type NoticeAction } from "../common/notice";
import { navigateToDocument, type DocumentReference } from "../common/navigation";
import { useLocaleStore } from "../i18n/localeStore";
import { useEditorModeStore } from "../stores/editorModeStore";
import { notePageStart } from "../stores/unsavedNoteRestore";

const PARAMETER = "restored";
const NOTICE_MS = 10_000;
const NOTICE_WITH_ACTION_MS = 30_000;
const DOCUMENTS_ROUTE = "#/docs";

type EndedBecause = "memory" | "stopped" | "ended";

interface RestoredPage {
  reason: EndedBecause;
  leftOut: DocumentReference | null; // the note the page no longer opens by itself
  inViewer: boolean;
}

function endedBecause(reason: string): EndedBecause {
  return reason === "memory" || reason === "stopped" ? reason : "ended";
}

/** The note the main window's route names (`#/docs?file=...`, `#/mindmap?file=...`), if any. */
function routedNote(hash: string): DocumentReference | null {
  const query = new URLSearchParams(hash.slice(hash.indexOf("?") + 1 || hash.length));
  const path = query.get("file");
  if (!path) return null;
  return { path, source: query.get("src") === "remote" ? "remote" : "local", repositoryId: query.get("repo") };
}

/**
 * Takes the parameter out of the address and, when the content is to be left out, the note with
 * it: from the viewer's query (`path`) or from the main window's route, which becomes the
 * documents page. Call before anything reads the address (the router, the viewer's query).
 */
function takeRestoredPage(): RestoredPage | null {
  const address = new URL(window.location.href);
  const reason = address.searchParams.get(PARAMETER);
  if (reason === null) return null;
  address.searchParams.delete(PARAMETER);
  const viewerPath = address.searchParams.get("path");
  const page: RestoredPage = { reason: endedBecause(reason), leftOut: null, inViewer: viewerPath !== null };
  if (page.reason !== "ended") {
    if (viewerPath) {
      page.leftOut = { path: viewerPath };
      address.searchParams.delete("path");
    } else {
      page.leftOut = routedNote(address.hash);
      address.hash = DOCUMENTS_ROUTE;
    }
  }
  window.history.replaceState(window.history.state, "", address.href);
  return page;
}

const NOTICE_OF_REASON: Record<EndedBecause, string> = {
  memory: "window.restoredAfterMemoryLimit",
  stopped: "window.restoredAfterStop",
  ended: "window.restoredAfterEnd",
};

const NOTICE_NAMING_NOTE: Record<Exclude<EndedBecause, "ended">, string> = {
  memory: "window.noteLeftOutAfterMemoryLimit",
  stopped: "window.noteLeftOutAfterStop",
};

function noteName(path: string): string {
  return path.split(/[\\/]/).pop() || path;
}

/** Opening the left-out note in the source view, offered where the documents page is (the main window). */
function openInSourceView(note: DocumentReference, label: string): NoticeAction {
  return {
    label,
    run: () => {
      useEditorModeStore.getState().setMode("source");
      navigateToDocument(note);
    },
  };
}

function showRestoredNotice(page: RestoredPage): void {
  const { translate } = useLocaleStore.getState();
  if (page.leftOut?.path == null || page.reason === "ended") {
    showNotice(translate(NOTICE_OF_REASON[page.reason]), "error", NOTICE_MS);
    return;
  }
  const message = translate(NOTICE_NAMING_NOTE[page.reason], { note: noteName(page.leftOut.path) });
  if (page.inViewer) {
    showNotice(message, "error", NOTICE_MS);
    return;
  }
  showNotice(message, "error", NOTICE_WITH_ACTION_MS, openInSourceView(page.leftOut, translate("window.openInSourceView")));
}

/**
 * Takes the restored page's parameter out of the address at once (see takeRestoredPage), then
 * shows the notice the page owes once `languageKnown` has settled.
 */
export async function announceRestoredPage(languageKnown: Promise<void>): Promise<void> {
  const page = takeRestoredPage();
  // Unsaved text kept of a note reopens that note by itself only after a plain end.
  notePageStart(page?.reason ?? null);
  if (page === null) return;
  await languageKnown.catch(() => {});
  showRestoredNotice(page);
}
