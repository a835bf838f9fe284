// The page's keys while a note is open: Ctrl+S (Cmd+S) saves, Ctrl+F (Cmd+F) finds, and
// Backspace or the browser-back key go back when the focus is not where text is typed.
import { useEffect, useRef } from "react";
import { typingInto } from "../../common/typingInto";

interface DocsKeys {
  enabled: boolean;
  onSave(): void;
  onFind(): void;
  onBack(): void;
}

export function useDocsKeys(keys: DocsKeys): void {
  const latest = useRef(keys);
  latest.current = keys;
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const { enabled, onSave, onFind, onBack } = latest.current;
      if (!enabled) return;
      const command = event.ctrlKey || event.metaKey;
      const key = event.key.toLowerCase();
      if (command && key === "s") {
        event.preventDefault();
        onSave();
      } else if (command && key === "f") {
        event.preventDefault();
        onFind();
      } else if ((event.key === "Backspace" || event.key === "BrowserBack") && !typingInto(event.target)) {
        event.preventDefault();
        onBack();
      }
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);
}
