// The graph page: the active repository's link graph on a force-directed canvas, with a floating
// settings window, a stats line and the messages for a repository that cannot be drawn.
import { lazy, Suspense, useEffect, useMemo, useRef, useState } from "react";
import { BUTTON_CLASS } from "../../components/controls";
import { Icon } from "../../components/Icon";
import { useTranslate } from "../../i18n/I18nProvider";
import { isRemoteConfigured } from "../../repository/repositories";
import { currentRepository } from "../../stores/dataSourceSelectors";
import { useDataSourceStore } from "../../stores/dataSourceStore";
import { openViewerWindow } from "../../stores/viewerWindows";
import { useAnalysisStore } from "../../stores/analysisStore";
import { AnalysisSkippedNotice } from "./AnalysisSkippedNotice";
import type { VaultAnalysis } from "../../lib/commands/vaultAnalysis";
import { buildGraphDataInSlices, filterGraphData, type GraphData, type GraphNode } from "./graphData";
import { useGraphOptionsStore } from "./graphOptionsStore";
import { viewerTargetOf } from "./viewerTarget";
import { GraphLoadingWindow } from "./GraphLoadingWindow";
import { GraphSettingsWindow } from "./GraphSettingsWindow";

const EMPTY_GRAPH: GraphData = { nodes: [], links: [] };

/**
 * The canvas and its library are the bulk of the page's code. They load apart, from the moment the
 * page opens, so that evaluating them is a task of its own (while the analysis is read) rather than
 * part of the task that shows the page.
 */
const loadCanvas = () => import("./GraphCanvas");
const GraphCanvas = lazy(() => loadCanvas().then((module) => ({ default: module.GraphCanvas })));

/**
 * Loads the analysis when the page opens and whenever the active repository changes, and again
 * when the store was cleared while the page is shown (a change of the repository list drops a
 * running request), so the page never waits for an answer that will not come.
 */
function useActiveAnalysis(repositoryId: string | null, configured: boolean, mode: "local" | "remote") {
  const seenId = useRef<{ id: string | null } | null>(null);
  useEffect(() => {
    const changed = seenId.current !== null && seenId.current.id !== repositoryId;
    seenId.current = { id: repositoryId };
    if (!configured) return;
    const analysis = useAnalysisStore.getState();
    if (changed) analysis.clearFor(repositoryId);
    // A local repository reuses the back end's cache even after a switch; a remote one is fetched anew.
    void analysis.analyzeActive(changed && mode === "remote");
  }, [repositoryId, configured, mode]);

  const cleared = useAnalysisStore((state) => !state.result && !state.loading && !state.error);
  useEffect(() => {
    if (configured && cleared) void useAnalysisStore.getState().analyzeActive(false);
  }, [configured, cleared]);
}

/**
 * The graph of `result`, built a slice at a time while the page goes on drawing (a vault of
 * thousands of notes takes longer than a frame); null until it is built, the empty graph without
 * a result.
 */
function useGraphData(result: VaultAnalysis | null): GraphData | null {
  const [built, setBuilt] = useState<{ from: VaultAnalysis; data: GraphData } | null>(null);
  useEffect(() => {
    if (!result) return;
    let cancelled = false;
    void buildGraphDataInSlices(result, () => cancelled).then((data) => {
      if (data) setBuilt({ from: result, data });
    });
    return () => {
      cancelled = true;
    };
  }, [result]);
  if (!result) return EMPTY_GRAPH;
  return built?.from === result ? built.data : null;
}

export function GraphPage() {
  const t = useTranslate();
  const repository = useDataSourceStore(currentRepository);
  const config = useDataSourceStore((state) => state.config);
  const { result, loading, error, analyzeActive } = useAnalysisStore();
  const { filter, appearance, forces, window: settingsWindow, setWindow } = useGraphOptionsStore();
  const [zoom, setZoom] = useState(1);
  const [selected, setSelected] = useState<GraphNode | null>(null);
  const canvasArea = useRef<HTMLDivElement>(null);

  const mode = repository?.kind ?? "local";
  const hasRoot = !!config?.offline.rootPath;
  const configured = mode === "remote" ? isRemoteConfigured(config) : hasRoot;
  useActiveAnalysis(repository?.id ?? null, configured, mode);
  useEffect(() => void loadCanvas(), []);

  const graphData = useGraphData(result);
  const shown = useMemo(() => (graphData ? filterGraphData(graphData, filter) : EMPTY_GRAPH), [graphData, filter]);
  // The canvas is made while the graph is still being built: the two hold the page in turns.
  const preparing = graphData === null;

  // A note opens in its viewer window; a remote note by its path in the repository.
  const select = (node: GraphNode) => {
    setSelected(node);
    if (node.kind !== "note" || !node.path) return;
    const notes = useDataSourceStore.getState().lists.docs.entries;
    const target = viewerTargetOf(node.path, mode, useAnalysisStore.getState().root ?? "", notes);
    void openViewerWindow(target.path, target.source, repository?.id);
  };

  const overlay =
    mode === "remote" && !configured
      ? t("graph.page.onlineUnconfigured")
      : mode === "local" && !hasRoot
        ? t("graph.page.offlineUnconfigured")
        : error
          ? error
          : result && result.files.length === 0 && result.graph.edges.length === 0
            ? t("graph.page.empty")
            : null;
  const waiting = loading || (configured && !result && !error);
  const stats = { files: result?.files.length ?? 0, links: result?.graph.edges.length ?? 0 };
  const subtitle =
    mode === "remote"
      ? !configured
        ? t("graph.page.onlineUnconfiguredShort")
        : result
          ? t("graph.page.remoteStats", stats)
          : t("graph.page.remoteLoading")
      : result
        ? t("graph.page.localStats", stats)
        : t("graph.page.localLoading");

  return (
    <div className="flex h-full flex-col">
      <header className="flex items-center gap-4 border-b border-hairline px-6 py-3">
        <div className="min-w-0 flex-1">
          <h1 className="text-lg font-semibold text-ink">{t("graph.page.title")}</h1>
          <p className="truncate text-sm text-ink-muted" data-testid="graph-subtitle">
            {subtitle}
          </p>
          {result && <AnalysisSkippedNotice skipped={result.skipped} />}
        </div>
        {mode === "local" && hasRoot && (
          <button type="button" className={BUTTON_CLASS} disabled={loading} onClick={() => void analyzeActive(true)}>
            <Icon name="refresh" className="h-4 w-4" />
            {t("graph.page.reanalyze")}
          </button>
        )}
        <button type="button" className={BUTTON_CLASS} onClick={() => setWindow({ visible: !settingsWindow.visible })}>
          <Icon name="sliders" className="h-4 w-4" />
          {settingsWindow.visible ? t("graph.page.hideSettings") : t("graph.page.showSettings")}
        </button>
      </header>
      <div ref={canvasArea} className="relative min-h-0 flex-1 overflow-hidden">
        {overlay !== null ? (
          <GraphMessage text={overlay} retry={error !== null && overlay === error} loading={loading} onRetry={() => void analyzeActive(true)} />
        ) : waiting ? (
          <GraphLoadingWindow text={loading ? t("graph.page.loading") : t("graph.page.preparing")} />
        ) : (
          <>
            <Suspense fallback={preparing ? null : <GraphLoadingWindow text={t("graph.page.preparing")} />}>
              <GraphCanvas data={shown} appearance={appearance} forces={forces} onSelect={select} onZoomChange={setZoom} />
            </Suspense>
            {preparing && <GraphLoadingWindow text={t("graph.page.preparing")} />}
            <div hidden={preparing} className="pointer-events-none absolute bottom-3 left-4 flex flex-col rounded-md border border-hairline bg-surface/90 px-2 py-1 text-xs text-ink-muted shadow-sm">
              <span data-testid="graph-stats">
                {t("graph.page.stats", { nodes: shown.nodes.length, links: shown.links.length, zoom: zoom.toFixed(2) })}
              </span>
              {selected && (
                <span data-testid="graph-selected">
                  {t("graph.page.selected", { label: selected.label, kind: t(`graph.page.kind.${selected.kind}`), degree: selected.degree })}
                </span>
              )}
            </div>
            {settingsWindow.visible && <GraphSettingsWindow containerRef={canvasArea} />}
          </>
        )}
      </div>
    </div>
  );
}

function GraphMessage({ text, retry, loading, onRetry }: { text: string; retry: boolean; loading: boolean; onRetry(): void }) {
  const t = useTranslate();
  return (
    <div className="absolute inset-0 flex items-center justify-center p-8">
      <div className="flex max-w-lg flex-col items-center gap-3 text-center text-sm text-ink-muted" data-testid="graph-message">
        <p className="selectable break-words">{text}</p>
        {retry && (
          <button type="button" className={BUTTON_CLASS} disabled={loading} onClick={onRetry}>
            {t("graph.page.retry")}
          </button>
        )}
      </div>
    </div>
  );
}
