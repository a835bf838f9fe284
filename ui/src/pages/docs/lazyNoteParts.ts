// What only an open note needs (both editors, the rendered view, the Markdown renderer beneath
// them and the outline's worker) is most of the documents page's code, and a page with no note
// open needs none of it. It loads as soon as the user starts working in the window (a user about
// to choose a note has by then begun to) or, at the latest, while the first note opened is read.
import { lazy, useEffect } from "react";

/** Starts loading the views' code, once: later calls answer the same load. */
export const loadDocumentViews = () => import("./DocumentViews");

export const DocumentViews = lazy(() => loadDocumentViews().then((module) => ({ default: module.DocumentViews })));

export const OutlineKeeper = lazy(() => import("./OutlineKeeper"));

/**
 * While mounted, starts loading the views at the user's first input in the window: a key, a press,
 * or the pointer moved. A window shown under a resting pointer is told of a move to where the
 * pointer already was: that is no input, so a move counts only once the pointer has left the
 * place of the first one seen.
 */
export function useViewsLoadOnFirstInput(): void {
  useEffect(() => {
    let firstPlace: { x: number; y: number } | null = null;
    const stop = () => {
      window.removeEventListener("keydown", load, true);
      window.removeEventListener("pointerdown", load, true);
      window.removeEventListener("pointermove", onMove, true);
    };
    const load = () => {
      stop();
      void loadDocumentViews();
    };
    const onMove = (event: PointerEvent) => {
      firstPlace ??= { x: event.screenX, y: event.screenY };
      if (event.screenX !== firstPlace.x || event.screenY !== firstPlace.y) load();
    };
    const options = { capture: true, passive: true };
    window.addEventListener("keydown", load, options);
    window.addEventListener("pointerdown", load, options);
    window.addEventListener("pointermove", onMove, options);
    return stop;
  }, []);
}
