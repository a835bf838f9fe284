// The documents page's view, kept across restarts.
import { create } from "zustand";
import { persisted } from "../common/persisted";

export type EditorMode = "wysiwyg" | "source" | "split" | "read";

export const EDITOR_MODES: readonly EditorMode[] = ["wysiwyg", "source", "split", "read"];

interface EditorModeState {
  mode: EditorMode;
  setMode(mode: EditorMode): void;
}

export const useEditorModeStore = create<EditorModeState>()(
  persisted(
    "brenlo:editor",
    (set) => ({
      mode: "wysiwyg",
      setMode: (mode) => set({ mode }),
    }),
    (state) => ({ mode: state.mode }),
  ),
);
