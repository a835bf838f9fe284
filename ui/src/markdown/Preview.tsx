// The rendered view of a note: sanitised HTML of the text without its front matter, diagrams
// drawn shortly after each change, links handled by the app, and the "view" document handle
// (printing and scrolling to a heading).
import { useCallback, useEffect, useMemo, useRef, type MouseEvent, type Ref } from "react";
import { activateLink, openWikiTarget } from "../links/documentLinks";
import { safeDecode } from "../links/linkTargets";
import { registerDocumentHandle } from "../documents/documentHandles";
import { contentId } from "./contentAttributes";
import { renderDiagramBlocks } from "./diagrams/renderDiagramBlocks";
import { splitFrontMatter } from "./frontMatter";
import { showAltTextOfFailedImages, type NoteImageBase } from "./noteImages";
import { extractOutline, findOutlineEntry } from "./outline";
import { renderMarkdownHtml } from "./render";
import "katex/dist/katex.min.css";
import "./markdown.css";

/** Diagrams wait this long after the HTML changes, so quick successive renders draw nothing twice. */
const DIAGRAM_DELAY_MS = 30;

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
  const html = useMemo(
    () => renderMarkdownHtml(body, imageNotePath === undefined ? undefined : { notePath: imageNotePath }),
    [body, imageNotePath],
  );
  const outline = useMemo(() => extractOutline(body), [body]);
  const outlineRef = useRef(outline);
  outlineRef.current = outline;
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
    const decoded = safeDecode(id);
    const wanted = contentId(findOutlineEntry(outlineRef.current, decoded)?.slug ?? decoded);
    const heading = [...(containerRef.current?.querySelectorAll("[id]") ?? [])].find((element) => element.id === wanted);
    heading?.scrollIntoView({ behavior: "smooth", block: "start" });
  }, []);

  useEffect(
    () => registerDocumentHandle("view", { getPrintRoot: () => containerRef.current, scrollToHeading }),
    [scrollToHeading],
  );

  useEffect(() => onReadyRef.current?.(), []);

  useEffect(() => (bodyRef.current ? showAltTextOfFailedImages(bodyRef.current) : undefined), []);

  useEffect(() => {
    const timer = setTimeout(() => {
      if (bodyRef.current) void renderDiagramBlocks(bodyRef.current);
    }, DIAGRAM_DELAY_MS);
    return () => clearTimeout(timer);
  }, [html]);

  const onScroll = () => {
    const element = containerRef.current;
    if (!element || !onScrollRatio) return;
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
      <div
        ref={bodyRef}
        className="markdown-body prose prose-slate mx-auto max-w-[860px] px-8 py-6"
        dangerouslySetInnerHTML={{ __html: html }}
      />
    </div>
  );
}
