// A local note changed on disk by another program (a sync tool, git, a second editor or window)
// since the page read it: what the page does about it, and the question it asks when the user
// has unsaved edits. Nothing the other program wrote is replaced unless the user says so.
import { create } from "zustand";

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
export async function settleDiskChangeStep(step: DiskChangeStep, ask: () => Promise<DiskChangeChoice>): Promise<DiskChangeChoice> {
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
