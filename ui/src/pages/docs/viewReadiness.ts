// Which parts of the documents page's view have drawn the open note: the page shows its loading
// notice until all of them have. Apart from the views themselves, whose code loads only once a
// note is open.
import { useCallback, useState } from "react";
import type { EditorMode } from "../../stores/editorModeStore";

export type ViewPart = "editor" | "view";

const PARTS: Record<EditorMode, ViewPart[]> = {
  wysiwyg: ["editor"],
  source: ["editor"],
  split: ["editor", "view"],
  read: ["view"],
};

/** Tracks which parts of the view have reported ready for this view and revision. */
export function useViewReadiness(mode: EditorMode, revision: number) {
  const identity = `${mode}:${revision}`;
  const [ready, setReady] = useState<{ identity: string; parts: Set<ViewPart> }>({ identity, parts: new Set() });
  const markReady = useCallback(
    (part: ViewPart) =>
      setReady((previous) => {
        const parts = previous.identity === identity ? new Set(previous.parts) : new Set<ViewPart>();
        parts.add(part);
        return { identity, parts };
      }),
    [identity],
  );
  const allReady = ready.identity === identity && PARTS[mode].every((part) => ready.parts.has(part));
  return { allReady, markReady };
}
