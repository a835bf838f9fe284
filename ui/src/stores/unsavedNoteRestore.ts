// Offers back the unsaved text kept of notes (unsavedNoteKeeper.ts) when a new page of the main
// window starts: after the program was killed or its page's process crashed, the note typed in
// last opens by itself with the kept text; after a page was ended on purpose (past its memory, or
// stopped by the user) nothing opens by itself, lest the same note end it again. Either way, a note
// with kept text, whenever it opens, shows that text as unsaved, with a notice saying so.
import { navigateToDocument } from "../common/navigation";
import { showNotice } from "../common/notice";
import { useLocaleStore } from "../i18n/localeStore";
import { isDesktopShell } from "../lib/invoke";
import { whenState } from "../lib/whenState";
import { dropUnsavedNote, keepUnsavedNote, listUnsavedNotes, readUnsavedNote, type UnsavedNote } from "../lib/commands/unsavedNotes";
import { useDataSourceStore } from "./dataSourceStore";
import { useDocumentStore, type DocumentState } from "./documentStore";
import { afterKeptChanges, sameUnsavedNote, startKeepingUnsavedText, textHash, unsavedNoteKey } from "./unsavedNoteKeeper";

const NOTICE_MS = 8000;

/** Why the page was loaded again (its "restored" address parameter), or null for a page simply started. */
export type PageStartReason = string | null;

/** Whether a page that started for `reason` opens the note typed in last by itself. */
export function reopensByItself(reason: PageStartReason): boolean {
  return reason === null || reason === "ended";
}

let settleStart: (reason: PageStartReason) => void = () => {};
const startReason = new Promise<PageStartReason>((resolve) => (settleStart = resolve));

/** Says how this page came to be; called once, as the page starts, by the restored-page check. */
export function notePageStart(reason: PageStartReason): void {
  settleStart(reason);
}

/** Puts `kept` into the open note when it is still the note read as `revision`, untouched. */
function applyKeptText(kept: UnsavedNote, revision: number): void {
  const state = useDocumentStore.getState();
  if (state.revision !== revision || state.isDirty || !sameUnsavedNote(unsavedNoteKey(state), kept)) return;
  // A new revision: the editors are made again from the restored text.
  useDocumentStore.setState({ content: kept.content, isDirty: true, revision: revision + 1 });
  const changedOnDisk = kept.baseHash !== textHash(state.baseline);
  const key = changedOnDisk ? "docs.unsavedRestoredChanged" : "docs.unsavedRestored";
  showNotice(useLocaleStore.getState().translate(key, { name: state.name ?? kept.path }), "info", NOTICE_MS);
}

let checkedRevision = -1;

/** A note just opened: when text of it is kept, it is offered back. */
function offerOnOpen(state: DocumentState): void {
  const key = unsavedNoteKey(state);
  if (key === null || state.opening || state.isDirty || state.revision === checkedRevision) return;
  const revision = (checkedRevision = state.revision);
  // Behind the keeps and drops decided before: a note reloaded to drop its edits finds nothing.
  void afterKeptChanges(async () => {
    const kept = await readUnsavedNote(key);
    if (kept === null) return;
    const { revision: now, baseline } = useDocumentStore.getState();
    // The note on disk already says what was kept (saved by another way): nothing is lost.
    if (now === revision && kept.content === baseline) return dropUnsavedNote(key);
    applyKeptText(kept, revision);
  });
}

async function activeRepositoryReady(): Promise<{ id: string; kind: string }> {
  const { activeRepository } = await whenState(useDataSourceStore, (state) => state.activeRepository !== null);
  return activeRepository!;
}

/** Opens the note of the active repository typed in last, whose text was kept to reopen. */
async function reopenLastNote(active: { id: string; kind: string }): Promise<void> {
  const last = (await listUnsavedNotes()).find((note) => note.reopen && note.repositoryId === active.id);
  if (!last) return;
  const open = useDocumentStore.getState();
  if (open.path === last.path || open.isDirty) return;
  navigateToDocument({ path: last.path, source: active.kind === "remote" ? "remote" : "local", repositoryId: active.id });
}

/** Marks every kept text as one that only its note's own opening offers. */
async function holdKeptNotes(): Promise<void> {
  for (const summary of await listUnsavedNotes()) {
    if (!summary.reopen) continue;
    const kept = await readUnsavedNote(summary);
    if (kept !== null) await keepUnsavedNote(kept, kept.content, kept.baseHash, false);
  }
}

/**
 * Starts keeping the open note's unsaved text and offering kept text back, as this page's start
 * (notePageStart) asks. Main window of the desktop program only. Answers the function that stops both.
 */
export function startUnsavedTextSafety(): () => void {
  if (!isDesktopShell()) return () => {};  // a browser keeps nothing: there is no back end
  const stopKeeping = startKeepingUnsavedText();
  const unsubscribe = useDocumentStore.subscribe(offerOnOpen);
  offerOnOpen(useDocumentStore.getState());
  void startReason.then(async (reason) => {
    if (!reopensByItself(reason)) return afterKeptChanges(holdKeptNotes);
    const active = await activeRepositoryReady();
    return afterKeptChanges(() => reopenLastNote(active));
  });
  return () => {
    unsubscribe();
    stopKeeping();
  };
}
