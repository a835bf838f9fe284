// The search field's own text, written to the stored keyword 500 ms after the last keystroke so
// that the graph is not filtered again on every key.
import { useEffect, useRef, useState } from "react";

export const KEYWORD_DELAY_MS = 500;

/**
 * Answers the field's text and its change handler. A change of `keyword` from elsewhere replaces
 * the text unless an edit is still waiting; a waiting edit is written at once on unmount.
 */
export function useDebouncedKeyword(keyword: string, write: (keyword: string) => void) {
  const [text, setText] = useState(keyword);
  const pending = useRef<{ text: string; timer: ReturnType<typeof setTimeout> } | null>(null);
  const writeRef = useRef(write);
  writeRef.current = write;

  useEffect(() => {
    if (!pending.current) setText(keyword);
  }, [keyword]);

  useEffect(
    () => () => {
      if (!pending.current) return;
      clearTimeout(pending.current.timer);
      writeRef.current(pending.current.text);
      pending.current = null;
    },
    [],
  );

  const change = (next: string) => {
    setText(next);
    if (pending.current) clearTimeout(pending.current.timer);
    const timer = setTimeout(() => {
      pending.current = null;
      writeRef.current(next);
    }, KEYWORD_DELAY_MS);
    pending.current = { text: next, timer };
  };

  return [text, change] as const;
}
