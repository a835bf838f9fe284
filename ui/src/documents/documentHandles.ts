// The handles through which the documents page, the outline and printing reach whichever editor
// or rendered view shows the open note. Two slots: "edit" (the WYSIWYG or source editor) and
// "view" (the rendered view); each holds at most one handle.

export type DocumentHandleSlot = "edit" | "view";

/** What an editor or view offers; each member is optional. */
export interface DocumentHandle {
  /** The editor's current text, or nothing when it has no change of its own. */
  getMarkdown?(): string | undefined;
  undo?(): void;
  redo?(): void;
  /** Applies a formatting action by name. */
  format?(action: string): void;
  /** Scrolls the heading a link's fragment names (its slug, id or text, URI-escaped or not) to the top. */
  scrollToHeading?(slug: string): void;
  /** Counts the matches of `query` and marks them. */
  findCount?(query: string): number;
  gotoMatch?(index: number): void;
  endFind?(): void;
  focus?(): void;
  /** The element whose HTML is printed. */
  getPrintRoot?(): HTMLElement | null;
}

const slots: Record<DocumentHandleSlot, DocumentHandle | null> = { edit: null, view: null };

/**
 * Puts `handle` in `slot`, replacing what was there. The answer empties the slot, but only while
 * it still holds this handle, so a late unregister never removes its successor.
 */
export function registerDocumentHandle(slot: DocumentHandleSlot, handle: DocumentHandle): () => void {
  slots[slot] = handle;
  return () => {
    if (slots[slot] === handle) slots[slot] = null;
  };
}

/** The editor's handle, else the rendered view's. */
export function preferEditHandle(): DocumentHandle | null {
  return slots.edit ?? slots.view;
}

/** Scrolls every view of the note (both halves of the split view) to the heading `fragment` names. */
export function scrollEveryViewToHeading(fragment: string): void {
  slots.edit?.scrollToHeading?.(fragment);
  slots.view?.scrollToHeading?.(fragment);
}

/** The rendered view's handle, else the editor's. */
export function preferViewHandle(): DocumentHandle | null {
  return slots.view ?? slots.edit;
}
