// Long lists of rows of one height drawn only where they are scrolled to: the rows in view and a
// margin around them, placed absolutely in a box as tall as the whole list. Thousands of rows in
// the page cost the engine time on every change anywhere in it, a keystroke in an editor too.
import { useLayoutEffect, useRef, useState } from "react";

/** The rows to draw for a scroll position: those in view and a margin of `overscan` around them. */
export function rowWindow(count: number, rowHeight: number, scrollTop: number, viewHeight: number, overscan: number) {
  const first = Math.max(0, Math.floor(scrollTop / rowHeight) - overscan);
  const last = Math.min(count, Math.ceil((scrollTop + viewHeight) / rowHeight) + overscan);
  return { first, last };
}

// Assumed until the list's box is measured, and where it has no height (outside a browser).
const FALLBACK_HEIGHT = 600;

/**
 * The window of `count` rows of `rowHeight` pixels to draw in a scrolling box: give the box `ref`
 * and `onScroll`, and draw the rows from `first` up to (not including) `last`.
 */
export function useRowWindow(count: number, rowHeight: number, overscan: number) {
  const ref = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [height, setHeight] = useState(FALLBACK_HEIGHT);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const measure = () => setHeight(element.clientHeight || FALLBACK_HEIGHT);
    measure();
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    observer?.observe(element);
    return () => observer?.disconnect();
  }, []);
  const onScroll = () => setScrollTop(ref.current?.scrollTop ?? 0);
  return { ref, onScroll, ...rowWindow(count, rowHeight, scrollTop, height, overscan) };
}
