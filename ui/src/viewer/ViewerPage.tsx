// The viewer window's page: the note read once, rendered, with its outline and properties beside it.
import { useEffect, useMemo, useRef, useState } from "react";
import { setLinkHost } from "../links/documentLinks";
import { TitleBar } from "../components/TitleBar";
import { BUTTON_CLASS } from "../components/controls";
import { preferViewHandle } from "../documents/documentHandles";
import { useTranslate } from "../i18n/I18nProvider";
import { FrontMatterFields, OutlineList } from "../components/NoteOutline";
import { parseFrontMatter, Preview, splitFrontMatter, type OutlineEntry } from "../markdown";
import { OutlineBuilder, startOutlineWorker } from "../markdown/outlineBuilder";
import type { NoteImageBase } from "../markdown/noteImages";
import { pathInRepository } from "../repository/notePaths";
import { exportDocumentPdf } from "../pages/docs/exportPdf";
import { loadViewerDocument, readViewerQuery, type ViewerState } from "./viewerDocument";
import { saveViewerCopy } from "./viewerActions";
import { viewerLinkHost, type ShownNote } from "./viewerLinks";
import { viewerWindowUrl } from "../stores/viewerWindows";

// The query names the note the window opens with (read at the first render, once the start may
// have changed it); a link followed in the window shows another note in its place.

/**
 * One showing of a note in the window: its state, the heading a followed link asked for ("" for
 * none) and a number no earlier showing has. The view is built afresh for each showing, so a note
 * read before its loading state was drawn still opens at its heading.
 */
interface Showing {
  state: ViewerState;
  heading: string;
  number: number;
}

function useViewerDocument(): Showing {
  const [query, setQuery] = useState(() => ({ ...readViewerQuery(window.location.search), heading: "" }));
  const [showing, setShowing] = useState<Showing>({ state: { status: "loading" }, heading: "", number: 0 });
  const shown = useRef<ShownNote | null>(null);
  const showings = useRef(0);

  useEffect(() => {
    setLinkHost(
      viewerLinkHost(
        () => shown.current,
        (path, heading) =>
          setQuery((current) => {
            const next = { ...current, path, heading };
            window.history.replaceState(null, "", viewerWindowUrl(path, next.source, next.repositoryId));
            return next;
          }),
      ),
    );
  }, []);

  useEffect(() => {
    let live = true;
    const number = ++showings.current;
    setShowing({ state: { status: "loading" }, heading: query.heading, number });
    void loadViewerDocument(query).then((loaded) => {
      if (!live) return;
      shown.current = loaded.status === "ready" ? { path: loaded.path, source: query.source, repository: loaded.repository } : null;
      setShowing({ state: loaded, heading: query.heading, number });
    });
    return () => {
      live = false;
    };
  }, [query]);
  return showing;
}

const SECTION_HEADING = "mb-1.5 text-xs font-semibold uppercase tracking-wide text-ink-muted";

/**
 * The outline of the note's text (front matter removed), built off the page's thread: parsing a
 * long note whole would hold back its first screen. Null until it is built.
 */
function useOutline(content: string): OutlineEntry[] | null {
  const [outline, setOutline] = useState<OutlineEntry[] | null>(null);
  useEffect(() => {
    setOutline(null);
    const builder = new OutlineBuilder(startOutlineWorker(), setOutline);
    builder.request(splitFrontMatter(content).body, true);
    return () => builder.stop();
  }, [content]);
  return outline;
}

function ViewerOutline({ content }: { content: string }) {
  const t = useTranslate();
  const outline = useOutline(content);
  return (
    <section className="px-4 pt-4" data-testid="viewer-outline">
      <h3 className={SECTION_HEADING}>{t("docs.outlineTab")}</h3>
      {outline === null ? null : outline.length === 0 ? (
        <p className="text-sm text-ink-muted">{t("docs.viewer.noHeadings")}</p>
      ) : (
        <OutlineList headings={outline} onPick={(slug) => preferViewHandle()?.scrollToHeading?.(slug)} className="max-h-[60vh]" />
      )}
    </section>
  );
}

function ViewerProperties({ content }: { content: string }) {
  const t = useTranslate();
  const fields = useMemo(() => Object.entries(parseFrontMatter(content).data), [content]);
  return (
    <section className="px-4 pt-4 text-sm" data-testid="viewer-properties">
      <h3 className={SECTION_HEADING}>{t("docs.properties")}</h3>
      {fields.length === 0 ? (
        <p className="text-ink-muted">{t("docs.viewer.noProperties")}</p>
      ) : (
        <FrontMatterFields fields={fields} />
      )}
    </section>
  );
}

type ReadyViewer = Extract<ViewerState, { status: "ready" }>;

/** Where the viewed note's images are looked up: its place in its repository. */
function imageBaseOf(ready: ReadyViewer): NoteImageBase {
  return { notePath: ready.repository ? pathInRepository(ready.path, ready.repository) : null };
}

/** The note, scrolled to `heading` once it is laid out ("" or an unknown heading: at its top). */
function ViewerBody({ state, heading }: { state: ViewerState; heading: string }) {
  const t = useTranslate();
  if (state.status === "error") return <p className="selectable p-6 text-sm text-red-600 dark:text-red-400">{state.message}</p>;
  if (state.status === "loading") return <p className="p-6 text-sm text-ink-muted">{t("docs.viewer.loading")}</p>;
  return (
    <div className="flex min-h-0 flex-1">
      <Preview
        content={state.content}
        className="min-w-0 flex-1"
        imageBase={imageBaseOf(state)}
        onReady={() => {
          if (heading !== "") preferViewHandle()?.scrollToHeading?.(heading);
        }}
      />
      <aside className="w-64 shrink-0 overflow-y-auto border-l border-hairline bg-surface pb-4">
        <ViewerOutline content={state.content} />
        <ViewerProperties content={state.content} />
      </aside>
    </div>
  );
}

export function ViewerPage() {
  const t = useTranslate();
  const { state, heading: requestedHeading, number } = useViewerDocument();
  const [saving, setSaving] = useState(false);
  const ready = state.status === "ready" ? state : null;
  const heading = ready ? ready.name : state.status === "loading" ? t("docs.viewer.loading") : t("docs.viewer.loadFailed");

  const saveAs = async () => {
    if (!ready) return;
    setSaving(true);
    await saveViewerCopy(ready.name, ready.content, t);
    setSaving(false);
  };

  return (
    <div className="flex h-full flex-col bg-canvas">
      <TitleBar title={t("docs.viewer.title")} />
      <header className="flex h-12 shrink-0 items-center gap-2 border-b border-hairline bg-surface px-4" data-testid="viewer-header">
        <h1 className="selectable min-w-0 flex-1 truncate text-sm font-semibold text-ink" data-testid="viewer-name">
          {heading}
        </h1>
        <button type="button" className={BUTTON_CLASS} disabled={!ready || saving} onClick={() => void saveAs()}>
          {t("docs.saveAs")}
        </button>
        <button type="button" className={BUTTON_CLASS} disabled={!ready} onClick={() => ready && void exportDocumentPdf(ready.content, ready.name, imageBaseOf(ready))}>
          {t("docs.exportPdf")}
        </button>
      </header>
      <ViewerBody key={number} state={state} heading={requestedHeading} />
    </div>
  );
}
