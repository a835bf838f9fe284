// A local note changed on disk by another program (a sync tool, git, a second editor or window)
// since the page read it: what the page does about it, and the question it asks when the user
// has unsaved edits. Nothing the other program wrote is replaced unless the user says so.
import { create } from "zustand";
import { showNotice } from "../common/notice";
import { useLocaleStore } from "../i18n/localeStore";
import { readDocument, type DocumentContent } from "../lib/commands/files";

/** keep: nothing to do; reload: show the text on disk (nothing of the user's is lost); ask: the user chooses. */
export type DiskChangeStep = "keep" | "reload" | "ask";

/** reload: drop the user's edits for the text on disk; overwrite: write the user's text over it; cancel: leave both. */
export type DiskChangeChoice = "reload" | "overwrite" | "cancel";

/**
 * What to do when the note, read as `seenVersion`, is `diskVersion` on disk now. A note without a
 * version (remote, a browser file, the sample) or a file that could not be read is left alone.
 */
export function diskChangeStep(seenVersion: string | null, diskVersion: string | null, hasUnsavedEdits: boolean): DiskChangeStep {
  if (seenVersion === null || diskVersion === null || seenVersion === diskVersion) return "keep";
  return hasUnsavedEdits ? "ask" : "reload";
}

/** How a step ends: the choice made, made for the user when nothing of theirs is at stake. */
async function settleDiskChangeStep(step: DiskChangeStep, ask: () => Promise<DiskChangeChoice>): Promise<DiskChangeChoice> {
  if (step === "keep") return "cancel";
  if (step === "reload") return "reload";
  return ask();
}

interface DiskChangePromptState {
  /** The name of the note the question is about; null while none is asked. */
  asking: string | null;
  answer(choice: DiskChangeChoice): void;
}

let pending: ((choice: DiskChangeChoice) => void) | null = null;

export const useDiskChangePromptStore = create<DiskChangePromptState>()((set) => ({
  asking: null,
  answer: (choice) => {
    const resolve = pending;
    pending = null;
    set({ asking: null });
    resolve?.(choice);
  },
}));

/** Asks what to do about the changed note `name`; a second question while one is open gets "cancel". */
export function askAboutDiskChange(name: string): Promise<DiskChangeChoice> {
  if (pending) return Promise.resolve("cancel");
  return new Promise((resolve) => {
    pending = resolve;
    useDiskChangePromptStore.setState({ asking: name });
  });
}

/** What the settling needs of the documents page: the open note as it is now, and the two ways out. */
export interface DiskChangeActions {
  openNote(): { path: string | null; version: string | null; baseline: string; name: string | null };
  /** Takes what a fresh read of the file tells of whether the user may write it (its mode may change alone). */
  markWritable(read: DocumentContent): void;
  /** Shows the text on disk, dropping the user's edits. */
  showDiskText(read: DocumentContent): void;
  /** Writes `text` over the file as `read` found it (a later change is caught again). */
  overwrite(read: DocumentContent, text: string): Promise<void>;
}

/**
 * Settles a difference between the open local note at `path` and its file: `text` answers what the
 * user would save; `saving` when a save was refused for it. Answers false when the file could not
 * be read again or another note was opened meanwhile.
 */
export async function settleChangeOnDisk(
  { path, text: currentText, saving }: { path: string; text: () => string; saving: boolean },
  actions: DiskChangeActions,
): Promise<boolean> {
  let read: DocumentContent;
  try {
    read = await readDocument(path);
  } catch {
    return false;
  }
  const note = actions.openNote();
  if (note.path !== path) return false;
  actions.markWritable(read);
  // Taken once the file is read: typing that came in meanwhile is the user's and must be asked about.
  const text = currentText();
  const step = diskChangeStep(note.version, read.version ?? null, text !== note.baseline);
  // A save refused although the file is as it was read: it changed and changed back; the save may go on.
  const choice = saving && step === "keep" ? "overwrite" : await settleDiskChangeStep(step, () => askAboutDiskChange(note.name ?? path));
  if (actions.openNote().path !== path) return false;
  if (choice === "reload") {
    actions.showDiskText(read);
    showNotice(useLocaleStore.getState().translate("docs.diskChange.reloaded", { name: read.name }));
  }
  if (choice === "overwrite") await actions.overwrite(read, text);
  return true;
}
