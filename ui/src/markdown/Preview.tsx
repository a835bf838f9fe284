// The rendered view of a note: sanitised HTML of the text without its front matter, put into the
// page a slice at a time (see slicedNoteView.ts), diagrams drawn shortly after each slice is in
// place, links handled by the app, and the "view" document handle (printing and scrolling to a
// heading).
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, type MouseEvent, type Ref } from "react";
import { typingInto } from "../common/typingInto";
import { activateLink, openWikiTarget } from "../links/documentLinks";
import { safeDecode } from "../links/linkTargets";
import { registerDocumentHandle } from "../documents/documentHandles";
import { renderDiagramBlocks } from "./diagrams/renderDiagramBlocks";
import { splitFrontMatter } from "./frontMatter";
import { showAltTextOfFailedImages, type NoteImageBase } from "./noteImages";
import { sliceNote, sliceNoteStart } from "./noteSlices";
import { extractOutline, findOutlineEntry } from "./outline";
import { SlicedNoteView } from "./slicedNoteView";
import "katex/dist/katex.min.css";
import "./markdown.css";

export interface PreviewProps {
  /** The note's text, front matter included. */
  content: string;
  className?: string;
  /** Receives the scrolling container. */
  scrollRef?: Ref<HTMLDivElement>;
  /** Scroll top over scrollable height (0 when nothing scrolls), on every scroll. */
  onScrollRatio?: (ratio: number) => void;
  /** Called once after mounting. */
  onReady?: () => void;
  /** Where the note's images are looked up; without it their addresses stay as written. */
  imageBase?: NoteImageBase;
}

function assignRef<T>(ref: Ref<T> | undefined, value: T | null): void {
  if (typeof ref === "function") ref(value);
  else if (ref) ref.current = value;
}

export function Preview({ content, className = "", scrollRef, onScrollRatio, onReady, imageBase }: PreviewProps) {
  const containerRef = useRef<HTMLDivElement | null>(null);
  const bodyRef = useRef<HTMLDivElement | null>(null);
  const body = useMemo(() => splitFrontMatter(content).body, [content]);
  const imageNotePath = imageBase ? imageBase.notePath : undefined;
  const viewRef = useRef<SlicedNoteView | null>(null);
  const textRef = useRef(body);
  textRef.current = body;
  // Shows the whole of a note whose start alone is on show; null once the whole is.
  const showWholeRef = useRef<(() => void) | null>(null);
  const onReadyRef = useRef(onReady);
  onReadyRef.current = onReady;

  const setContainer = useCallback(
    (element: HTMLDivElement | null) => {
      containerRef.current = element;
      assignRef(scrollRef, element);
    },
    [scrollRef],
  );

  const scrollToHeading = useCallback((id: string) => {
    showWholeRef.current?.();
    const decoded = safeDecode(id);
    viewRef.current?.scrollToId(findOutlineEntry(extractOutline(textRef.current), decoded)?.slug ?? decoded);
  }, []);

  useLayoutEffect(() => {
    const view = new SlicedNoteView(containerRef.current!, bodyRef.current!, { drawDiagrams: (element) => void renderDiagramBlocks(element) });
    viewRef.current = view;
    return () => {
      view.dispose();
      viewRef.current = null;
    };
  }, []);

  // A long note just opened shows the slices of its start at once and its whole a moment later; a
  // new text of a note on show is sliced whole at once, so that the part in view stays in place.
  useLayoutEffect(() => {
    const view = viewRef.current!;
    const base = imageNotePath === undefined ? undefined : { notePath: imageNotePath };
    const start = view.isEmpty() ? sliceNoteStart(body, base) : null;
    if (start === null) return view.show(sliceNote(body, base));
    view.show(start, true);
    // After the frame that shows the start has been drawn: a timer set now would run first.
    let timer: ReturnType<typeof setTimeout> | undefined;
    const showWhole = () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
      showWholeRef.current = null;
      view.show(sliceNote(body, base));
    };
    const frame = requestAnimationFrame(() => (timer = setTimeout(showWhole, 0)));
    showWholeRef.current = showWhole;
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
      showWholeRef.current = null;
    };
  }, [body, imageNotePath]);

  useEffect(
    () =>
      registerDocumentHandle("view", {
        getPrintRoot: () => {
          showWholeRef.current?.();
          return viewRef.current?.printCopy() ?? null;
        },
        scrollToHeading,
      }),
    [scrollToHeading],
  );

  // Select-all, where no text is typed, selects the whole note, the rest of a long note whose start
  // alone is on show included: the engine's own selects nothing beside an editor (the split view).
  // A copy of a selection that spans parts of the note not in the page takes them from the slices.
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const selectAll = (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && event.key.toLowerCase() === "a";
      if (!selectAll || event.defaultPrevented || typingInto(event.target)) return;
      event.preventDefault();
      showWholeRef.current?.();
      document.getSelection()?.selectAllChildren(bodyRef.current!);
    };
    const onCopy = (event: ClipboardEvent) => {
      const selection = document.getSelection();
      if (!selection || selection.rangeCount === 0 || !event.clipboardData) return;
      const range = selection.getRangeAt(0);
      const selected = viewRef.current?.selectedContent(range);
      if (!selected) return;
      event.clipboardData.setData("text/html", selected.html);
      event.clipboardData.setData("text/plain", selected.text);
      event.preventDefault();
    };
    document.addEventListener("keydown", onKeyDown);
    document.addEventListener("copy", onCopy);
    return () => {
      document.removeEventListener("keydown", onKeyDown);
      document.removeEventListener("copy", onCopy);
    };
  }, []);

  useEffect(() => onReadyRef.current?.(), []);

  // Before the page draws: an image that fails at once must find its error heard, and an effect
  // may run only after its error event on a busy page.
  useLayoutEffect(() => (bodyRef.current ? showAltTextOfFailedImages(bodyRef.current) : undefined), []);

  const onScroll = () => {
    const element = containerRef.current;
    if (!element || !onScrollRatio || viewRef.current?.ownScroll(element.scrollTop)) return;
    const scrollable = element.scrollHeight - element.clientHeight;
    onScrollRatio(scrollable > 0 ? element.scrollTop / scrollable : 0);
  };

  const onClick = (event: MouseEvent<HTMLDivElement>) => {
    if (!(event.target instanceof Element)) return;
    const wikiLink = event.target.closest("[data-wikilink]");
    if (wikiLink) {
      event.preventDefault();
      void openWikiTarget(wikiLink.getAttribute("data-wikilink") ?? "");
      return;
    }
    const anchor = event.target.closest("a");
    if (!anchor) return;
    event.preventDefault();
    const href = anchor.getAttribute("href") ?? "";
    if (href.startsWith("#")) scrollToHeading(href.slice(1));
    else void activateLink(href);
  };

  return (
    <div ref={setContainer} className={`markdown-preview selectable overflow-auto ${className}`} onScroll={onScroll} onClick={onClick}>
      <div ref={bodyRef} className="markdown-body prose prose-slate mx-auto max-w-[860px] px-8 py-6" />
    </div>
  );
}
