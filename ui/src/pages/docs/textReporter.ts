// Reports an editor's whole text off the typing path. Taking the whole text of a long note (a
// 1 MB string, or the WYSIWYG editor's Markdown) and handing it to the page on every keystroke
// costs more than the keystroke itself, so each change only marks the note edited at once and
// the text follows once typing pauses, or at once when the editor is about to go.

/** How long typing must pause before the editor's text is taken and reported. */
export const REPORT_DELAY_MS = 250;

export interface TextReporter {
  /** A change was made: the text is reported once no further change comes for the delay. */
  changed(): void;
  /** Reports the pending text now; nothing when no change is pending. */
  flush(): void;
  /** Forgets a pending report. */
  cancel(): void;
}

/**
 * `take` answers the editor's current text; `report` receives it. `edited` runs on every change,
 * before any report, and must be cheap.
 */
export function createTextReporter(take: () => string, report: (text: string) => void, edited: () => void = () => {}): TextReporter {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const cancel = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const flush = () => {
    if (timer === null) return;
    cancel();
    report(take());
  };
  return {
    changed: () => {
      edited();
      cancel();
      timer = setTimeout(flush, REPORT_DELAY_MS);
    },
    flush,
    cancel,
  };
}
