// What only an open note needs (both editors, the rendered view, the Markdown renderer beneath
// them and the outline's worker) is most of the documents page's code, and a page with no note
// open needs none of it. It loads as soon as the user starts working in the window (a user about
// to choose a note has by then begun to) or, at the latest, while the first note opened is read.
import { lazy, useEffect } from "react";

/** Starts loading the views' code, once: later calls answer the same load. */
export const loadDocumentViews = () => import("./DocumentViews");

export const DocumentViews = lazy(() => loadDocumentViews().then((module) => ({ default: module.DocumentViews })));

export const OutlineKeeper = lazy(() => import("./OutlineKeeper"));

const FIRST_INPUT_EVENTS = ["pointermove", "pointerdown", "keydown"] as const;

/** While mounted, starts loading the views at the first pointer move or key in the window. */
export function useViewsLoadOnFirstInput(): void {
  useEffect(() => {
    const stop = () => FIRST_INPUT_EVENTS.forEach((type) => window.removeEventListener(type, load, true));
    const load = () => {
      stop();
      void loadDocumentViews();
    };
    FIRST_INPUT_EVENTS.forEach((type) => window.addEventListener(type, load, { capture: true, passive: true }));
    return stop;
  }, []);
}
