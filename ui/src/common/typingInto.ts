// Whether a key goes where text is typed: the page's own keys leave such keys to the field.

/** Whether `target` (a key event's) is an input, a text area or editable content, or lies inside one. */
export function typingInto(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.isContentEditable || target.closest("input, textarea, [contenteditable='true']") !== null;
}
