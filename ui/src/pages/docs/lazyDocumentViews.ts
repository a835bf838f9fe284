// The open note's views (both editors, the rendered view and the Markdown renderer beneath them)
// are most of the documents page's code, and a page with no note open needs none of it: it loads
// when a note starts opening, while the note itself is read.
import { lazy } from "react";

/** Starts loading the views' code, once: later calls answer the same load. */
export const loadDocumentViews = () => import("./DocumentViews");

export const DocumentViews = lazy(() => loadDocumentViews().then((module) => ({ default: module.DocumentViews })));
