// The question asked before unsaved changes of the open note would be dropped: save, don't
// save, or stay. One question at a time; a second one while it is open gets "cancel".
import { create } from "zustand";

export type UnsavedAnswer = "save" | "discard" | "cancel";

/** What the changes would be dropped for: opening another note, or closing the window. */
export type UnsavedReason = "switch" | "close";

interface UnsavedPromptState {
  asking: boolean;
  reason: UnsavedReason;
  answer(answer: UnsavedAnswer): void;
}

let pending: ((answer: UnsavedAnswer) => void) | null = null;

export const useUnsavedPromptStore = create<UnsavedPromptState>()((set) => ({
  asking: false,
  reason: "switch",
  answer: (answer) => {
    const resolve = pending;
    pending = null;
    set({ asking: false });
    resolve?.(answer);
  },
}));

/** Shows the question; resolves with the user's answer. */
export function askAboutUnsavedChanges(reason: UnsavedReason = "switch"): Promise<UnsavedAnswer> {
  if (pending) return Promise.resolve("cancel");
  return new Promise((resolve) => {
    pending = resolve;
    useUnsavedPromptStore.setState({ asking: true, reason });
  });
}
