// When the page shows its small loading notice: 250 ms after an open starts and at once for a
// new revision; gone 240 ms after every part of the view reported ready, 480 ms after the open
// ended with the parts ready, and at the latest 8 s after it appeared.
import { useEffect, useState } from "react";

export const SHOW_AFTER_OPEN_STARTS_MS = 250;
export const HIDE_AFTER_READY_MS = 240;
export const HIDE_AFTER_OPEN_ENDS_MS = 480;
export const LONGEST_SHOWN_MS = 8000;

export function useLoadingOverlay(opening: boolean, revision: number, ready: boolean): boolean {
  const [visible, setVisible] = useState(false);

  useEffect(() => {
    if (!opening) return;
    const timer = setTimeout(() => setVisible(true), SHOW_AFTER_OPEN_STARTS_MS);
    return () => clearTimeout(timer);
  }, [opening]);

  useEffect(() => {
    if (revision > 0) setVisible(true);
  }, [revision]);

  useEffect(() => {
    if (!visible) return;
    const timer = setTimeout(() => setVisible(false), LONGEST_SHOWN_MS);
    return () => clearTimeout(timer);
  }, [visible]);

  // The parts became ready.
  useEffect(() => {
    if (!visible || !ready) return;
    const timer = setTimeout(() => setVisible(false), HIDE_AFTER_READY_MS);
    return () => clearTimeout(timer);
    // Counted from the moment `ready` turns true, not from each showing.
  }, [ready]);

  // The open ended with the parts already ready.
  useEffect(() => {
    if (!visible || opening || !ready) return;
    const timer = setTimeout(() => setVisible(false), HIDE_AFTER_OPEN_ENDS_MS);
    return () => clearTimeout(timer);
  }, [opening, visible]);

  return visible;
}
