// Long lists of rows of one height drawn only where they are scrolled to: the rows in view and a
// margin around them, in a box as tall as the whole list. Thousands of rows in the page cost the
// engine time on every change anywhere in it, a keystroke in an editor too.
//
// The rows drawn sit on a layer of their own, moved to where the first of them belongs. The engine
// paints what a scrolling box holds as one surface as tall as its content; with the rows painted
// on it, a list of a few thousand rows (a long note's outline) had it paint that surface for half
// a second after the list appeared, every frame of the page slowed to 30-40 ms meanwhile. On a
// layer of their own, the tall box has nothing to paint.
import { useLayoutEffect, useRef, useState, type HTMLAttributes, type ReactNode } from "react";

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

export interface RowWindowRowsProps extends HTMLAttributes<HTMLDivElement> {
  count: number;
  rowHeight: number;
  /** The index of the first row drawn: the first of `children`. */
  first: number;
  /** The rows drawn, in order, each `rowHeight` pixels tall. */
  children: ReactNode;
}

/** The box as tall as the whole list (given `attributes`), with the rows drawn in place on their own layer. */
export function RowWindowRows({ count, rowHeight, first, children, ...attributes }: RowWindowRowsProps) {
  return (
    <div {...attributes} style={{ height: count * rowHeight }}>
      <div style={{ transform: `translateY(${first * rowHeight}px)`, willChange: "transform" }}>{children}</div>
    </div>
  );
}
