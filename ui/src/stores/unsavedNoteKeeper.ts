// Keeps the unsaved text of the open note outside the repository while the user types, so that
// an ended page, a closed window or a killed program loses none of it: shortly after the text
// reaches the document store it is handed to the back end, and once the note is saved, reverted,
// discarded or left, what was kept of it is dropped. Only notes of a repository are kept (they
// are the ones a new page can open again); the kept text is never written into the repository.
import { dropUnsavedNote, keepUnsavedNote, type UnsavedNoteKey } from "../lib/commands/unsavedNotes";
import { useDocumentStore, type DocumentState } from "./documentStore";

/** How long the store's text must rest before it is kept. */
export const KEEP_DELAY_MS = 300;

/**
 * A short hash of a text (FNV-1a, 32 bits, over its UTF-16 units, in hexadecimal): enough to tell
 * whether a note's text on disk is still the one some kept edits started from.
 */
export function textHash(text: string): string {
  let hash = 0x811c9dc5;
  for (let i = 0; i < text.length; i += 1) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return hash.toString(16).padStart(8, "0");
}

/** The key the open note's unsaved text is kept under; null for a note that is not kept. */
export function unsavedNoteKey(state: Pick<DocumentState, "path" | "inBrowser" | "repositoryId">): UnsavedNoteKey | null {
  if (state.path === null || state.inBrowser || state.repositoryId === null) return null;
  return { repositoryId: state.repositoryId, path: state.path };
}

export const sameUnsavedNote = (a: UnsavedNoteKey | null, b: UnsavedNoteKey | null): boolean =>
  a !== null && b !== null && a.repositoryId === b.repositoryId && a.path === b.path;

// Keeps and drops reach the back end one after another, in the order they were decided.
let queue: Promise<void> = Promise.resolve();
let warned = false;

function enqueue(step: () => Promise<void>): Promise<void> {
  queue = queue.then(step).catch((failure: unknown) => {
    // The note itself is untouched; only its safety copy failed. Said once, not at every keystroke.
    if (!warned) console.warn("保存未保存内容的副本失败", failure);
    warned = true;
  });
  return queue;
}

let kept: UnsavedNoteKey | null = null;
let keptText: string | null = null;
let timer: ReturnType<typeof setTimeout> | null = null;
let baseHash = { of: "", hash: textHash("") };

function cancelPendingKeep(): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
}

function hashOfBaseline(baseline: string): string {
  if (baseHash.of !== baseline) baseHash = { of: baseline, hash: textHash(baseline) };
  return baseHash.hash;
}

function dropKept(): void {
  const key = kept;
  kept = null;
  keptText = null;
  if (key !== null) void enqueue(() => dropUnsavedNote(key));
}

function keepNow(): void {
  timer = null;
  const state = useDocumentStore.getState();
  const key = unsavedNoteKey(state);
  if (key === null || !state.isDirty || state.content === state.baseline) return;
  if (sameUnsavedNote(key, kept) && keptText === state.content) return;
  kept = key;
  keptText = state.content;
  const text = state.content;
  const hash = hashOfBaseline(state.baseline);
  void enqueue(() => keepUnsavedNote(key, text, hash));
}

function follow(state: DocumentState): void {
  const key = unsavedNoteKey(state);
  const unsaved = key !== null && state.isDirty && state.content !== state.baseline;
  if (kept !== null && (!unsaved || !sameUnsavedNote(key, kept))) {
    cancelPendingKeep();
    dropKept();
  }
  if (unsaved && !(sameUnsavedNote(key, kept) && keptText === state.content)) {
    cancelPendingKeep();
    timer = setTimeout(keepNow, KEEP_DELAY_MS);
  }
}

/** Starts keeping the open note's unsaved text; answers the function that stops it. */
export function startKeepingUnsavedText(): () => void {
  const unsubscribe = useDocumentStore.subscribe(follow);
  follow(useDocumentStore.getState());
  return () => {
    unsubscribe();
    cancelPendingKeep();
  };
}

/**
 * The user chose to let the open note's unsaved text go (the window closes without saving):
 * what was kept of it is dropped; resolves once the back end has done so.
 */
export async function forgetUnsavedText(): Promise<void> {
  cancelPendingKeep();
  const key = unsavedNoteKey(useDocumentStore.getState());
  if (key !== null && !sameUnsavedNote(key, kept)) void enqueue(() => dropUnsavedNote(key));
  dropKept();
  await queue;
}

/** Runs `step` after every keep and drop decided so far has reached the back end. */
export function afterKeptChanges(step: () => Promise<void>): Promise<void> {
  return enqueue(step);
}
