// The open note in the current view. Every editor and view is made anew per note and per view
// (keyed by view and revision); each reports ready, and the page hides its loading notice when
// all parts of the view have. The editors hand their text over once typing pauses, and the
// rendered parts take it through a deferred value, so typing is never held up by rendering.
import { useCallback, useDeferredValue, useRef, useState } from "react";
import { Preview } from "../../markdown";
import { isDocumentOpen, useDocumentStore } from "../../stores/documentStore";
import type { EditorMode } from "../../stores/editorModeStore";
import { useNoteImageBase } from "./noteImageBase";
import type { ViewPart } from "./viewReadiness";
import { setScrollRatioOf, SourceEditor } from "./SourceEditor";
import { WysiwygEditor } from "./WysiwygEditor";

/**
 * Scrolls two elements together by ratio. While one side's scroll is being copied to the other,
 * scrolls of the other side are ignored until the next animation frame.
 */
function useScrollSync() {
  const sourceRef = useRef<HTMLElement | null>(null);
  const previewRef = useRef<HTMLDivElement | null>(null);
  const syncing = useRef<"source" | "preview" | null>(null);
  const follow = useCallback((from: "source" | "preview", ratio: number) => {
    if (syncing.current && syncing.current !== from) return;
    const other = from === "source" ? previewRef.current : sourceRef.current;
    if (!other) return;
    syncing.current = from;
    setScrollRatioOf(other, ratio);
    requestAnimationFrame(() => {
      syncing.current = null;
    });
  }, []);
  return { sourceRef, previewRef, follow };
}

/**
 * Whether the WYSIWYG view of `key` (view and revision) is busy: from the moment its note starts
 * loading, through the frames before its editor is made and while the editor reads the rest of a
 * long note in, until the editor says all of it is there.
 */
function useWysiwygBusy(key: string, opening: boolean): { busy: boolean; onBusy(busy: boolean): void } {
  const [readIn, setReadIn] = useState<string | null>(null);
  const onBusy = useCallback(
    (busy: boolean) => setReadIn((previous) => (!busy ? key : previous === key ? null : previous)),
    [key],
  );
  return { busy: opening || readIn !== key, onBusy };
}

/**
 * Takes an editor's text into the store while the note it was made for is still the open one: an
 * editor of a note that was closed or replaced hands its last text over as it goes.
 */
function useEditedTextOf(revision: number): (text: string) => void {
  return useCallback(
    (text: string) => {
      const store = useDocumentStore.getState();
      if (store.revision === revision && isDocumentOpen(store)) store.updateMarkdown(text);
    },
    [revision],
  );
}

interface DocumentViewsProps {
  mode: EditorMode;
  onReady(part: ViewPart): void;
}

export function DocumentViews({ mode, onReady }: DocumentViewsProps) {
  const content = useDocumentStore((state) => state.content);
  const revision = useDocumentStore((state) => state.revision);
  const opening = useDocumentStore((state) => state.opening);
  const markEdited = useDocumentStore((state) => state.markEdited);
  const readOnly = useDocumentStore((state) => state.readOnly);
  const takeEditedText = useEditedTextOf(revision);
  // The rendered parts follow the text through a deferred value, but a newly opened note's view
  // starts from its own text: never from the note before it, which it would render (and print) for
  // nothing until the deferred value caught up.
  const deferredContent = useDeferredValue(content);
  const deferredRevision = useDeferredValue(revision);
  const renderedContent = deferredRevision === revision ? deferredContent : content;
  const { sourceRef, previewRef, follow } = useScrollSync();
  const editorReady = useCallback(() => onReady("editor"), [onReady]);
  const viewReady = useCallback(() => onReady("view"), [onReady]);
  const key = `${mode}:${revision}`;
  const imageBase = useNoteImageBase();
  // While the WYSIWYG editor has not read in all of the note, its scrolling box says so.
  const wysiwyg = useWysiwygBusy(key, opening);

  switch (mode) {
    case "wysiwyg":
      return (
        <div className="h-full overflow-auto" data-view="wysiwyg" aria-busy={wysiwyg.busy || undefined}>
          <WysiwygEditor
            key={key}
            content={content}
            onChange={takeEditedText}
            onEdit={markEdited}
            onReady={editorReady}
            onBusy={wysiwyg.onBusy}
            imageBase={imageBase}
            editable={!readOnly}
          />
        </div>
      );
    case "source":
      return (
        <div className="h-full" data-view="source">
          <SourceEditor key={key} value={content} onChange={takeEditedText} onEdit={markEdited} onReady={editorReady} readOnly={readOnly} />
        </div>
      );
    case "split":
      return (
        <div className="grid h-full grid-cols-2" data-view="split">
          <div className="min-h-0 border-r border-hairline">
            <SourceEditor
              key={key}
              value={content}
              onChange={takeEditedText}
              onEdit={markEdited}
              onReady={editorReady}
              readOnly={readOnly}
              scrollRef={sourceRef}
              onScrollRatio={(ratio) => follow("source", ratio)}
            />
          </div>
          <Preview
            key={key}
            content={renderedContent}
            className="h-full"
            imageBase={imageBase}
            scrollRef={previewRef}
            onScrollRatio={(ratio) => follow("preview", ratio)}
            onReady={viewReady}
          />
        </div>
      );
    case "read":
      return (
        <div className="h-full" data-view="read">
          <Preview key={key} content={renderedContent} className="h-full" onReady={viewReady} imageBase={imageBase} />
        </div>
      );
  }
}
