// The force-directed canvas: one force-graph instance per mount, fed the shown data, the page's
// own forces and drawing. Accessors read the latest props through a ref, so option changes
// redraw without rebuilding the instance.
import { useEffect, useRef } from "react";
import ForceGraph, { type CanvasCustomRenderFn } from "force-graph";
import { useThemeStore } from "../../stores/themeStore";
import type { GraphData, GraphLink, GraphNode } from "./graphData";
import { drawArrow, drawNode, linkHasTooltip, linkTooltip, nodeTooltip } from "./graphDrawing";
import type { GraphAppearance, GraphForces } from "./graphOptions";
import { graphPalette, linkColor, nodeColor } from "./graphPalette";
import { collideForce, nodeRadius, radialForce, showsLabels, usesCollision, type SimulationNode } from "./forces";
import { boxBetween, circleInBox, EVERYWHERE, segmentInBox, type Box } from "./viewport";

export interface GraphCanvasProps {
  data: GraphData;
  appearance: GraphAppearance;
  forces: GraphForces;
  onSelect(node: GraphNode): void;
  onZoomChange(zoom: number): void;
}

/** A link as the simulation holds it: its ends become node objects once the data is loaded. */
interface CanvasLink extends Omit<GraphLink, "source" | "target"> {
  source: string | SimulationNode;
  target: string | SimulationNode;
}

type Graph = ForceGraph<SimulationNode, CanvasLink>;

const endId = (end: string | SimulationNode) => (typeof end === "string" ? end : end.id);
const hasPosition = (end: string | SimulationNode): end is SimulationNode =>
  typeof end !== "string" && Number.isFinite(end.x) && Number.isFinite(end.y);
const positionOf = (node: SimulationNode) => ({ x: node.x ?? 0, y: node.y ?? 0 });

/** Screen pixels around the window within which links are still drawn (wide links, arrows). */
const VIEW_MARGIN_PX = 8;
/** Screen pixels added to a link's width for its hover area. */
const LINK_HOVER_PX = 4;

/**
 * A new instance of the library in `container`, its canvases drawn in memory. A frame of a large
 * vault is tens of thousands of long, thin, translucent links: the engine's accelerated canvas
 * rasterises such a path several times slower than its in-memory one, where there is no GPU
 * above all. The library asks for its contexts while it is built and takes no context options,
 * so the request is widened for that moment only.
 */
function createGraph(container: HTMLElement): Graph {
  const prototype = HTMLCanvasElement.prototype;
  const getContext = prototype.getContext;
  prototype.getContext = function (this: HTMLCanvasElement, kind: string, options?: CanvasRenderingContext2DSettings) {
    return getContext.call(this, kind, kind === "2d" ? { ...options, willReadFrequently: true } : options);
  } as typeof getContext;
  try {
    return new ForceGraph<SimulationNode, CanvasLink>(container);
  } finally {
    prototype.getContext = getContext;
  }
}

/** The hovered node and every node linked to it, in either direction. */
function neighbourhood(node: GraphNode | null, links: GraphLink[]): Set<string> {
  const ids = new Set<string>();
  if (!node) return ids;
  ids.add(node.id);
  for (const link of links) {
    if (link.source === node.id) ids.add(link.target);
    if (link.target === node.id) ids.add(link.source);
  }
  return ids;
}

export function GraphCanvas(props: GraphCanvasProps) {
  const containerRef = useRef<HTMLDivElement>(null);
  const graphRef = useRef<Graph | null>(null);
  const theme = useThemeStore((state) => state.resolved);
  const live = useRef({
    props,
    palette: graphPalette(theme),
    zoom: 1,
    highlight: new Set<string>(),
    /** The part of the graph plane the last frame showed: what lies outside is neither drawn nor hit-tested. */
    view: EVERYWHERE as Box,
    /** Nodes drawn in the current frame, and the shown data of which a whole frame was drawn. */
    nodesInFrame: 0,
    drawnFor: null as GraphData | null,
    redraw: () => {},
    paintArrow: null as CanvasCustomRenderFn<CanvasLink> | null,
  });
  live.current.props = props;
  live.current.palette = graphPalette(theme);
  /** The drawn radius of a node under the current appearance. */
  const radiusOf = useRef((node: GraphNode) => {
    const { nodeSizeBase, nodeSizeScale } = live.current.props.appearance;
    return nodeRadius(node.degree, nodeSizeBase, nodeSizeScale);
  }).current;

  useEffect(() => {
    const container = containerRef.current;
    if (!container) return;
    const colorOfLink = (link: CanvasLink) => {
      const { palette, highlight } = live.current;
      const inSet = highlight.has(endId(link.source)) && highlight.has(endId(link.target));
      return highlight.size > 0 && !inSet ? palette.linkFaded : linkColor(palette, link.kind);
    };
    const graph: Graph = createGraph(container)
      .backgroundColor("rgba(0,0,0,0)")
      .nodeRelSize(4)
      .linkDirectionalArrowLength(0)
      .nodeVal((node) => {
        const { nodeSizeBase, nodeSizeScale } = live.current.props.appearance;
        return nodeSizeBase + node.degree * nodeSizeScale;
      })
      .nodeLabel(nodeTooltip)
      .linkLabel((link) => linkTooltip(link as GraphLink, live.current.zoom, live.current.props.appearance.labelZoomThreshold))
      .nodeCanvasObject((node, context, zoom) => {
        live.current.nodesInFrame++;
        const { palette, highlight, props: current, view } = live.current;
        const labelled = showsLabels(current.data.nodes.length);
        const center = positionOf(node);
        const radius = radiusOf(node);
        // A label reaches beyond its circle; so few nodes are drawn whole wherever they are.
        if (!labelled && !circleInBox(view, center, radius)) return;
        const dimmed = current.appearance.highlightNeighbors && highlight.size > 0 && !highlight.has(node.id);
        const label = labelled ? { text: node.label, color: dimmed ? palette.labelDimmed : palette.label, zoom } : null;
        drawNode(context, center, radius, dimmed ? palette.nodeDimmed : nodeColor(palette, node.kind), label);
      })
      .nodePointerAreaPaint((node, paintColor, context) => {
        const center = positionOf(node);
        const radius = radiusOf(node);
        if (!circleInBox(live.current.view, center, radius)) return;
        context.beginPath();
        context.arc(center.x, center.y, radius, 0, 2 * Math.PI);
        context.fillStyle = paintColor;
        context.fill();
      })
      // Below the label zoom no link has a tooltip, and a hover area would cost one stroke per
      // link on the hit-test canvas; above it only labelled links get one.
      .linkPointerAreaPaint((link, paintColor, context, zoom) => {
        const { linkWidthScale, labelZoomThreshold } = live.current.props.appearance;
        if (!linkHasTooltip(link, zoom, labelZoomThreshold) || !hasPosition(link.source) || !hasPosition(link.target)) return;
        context.beginPath();
        context.moveTo(link.source.x ?? 0, link.source.y ?? 0);
        context.lineTo(link.target.x ?? 0, link.target.y ?? 0);
        context.strokeStyle = paintColor;
        context.lineWidth = (link.weight * linkWidthScale + LINK_HOVER_PX) / zoom;
        context.stroke();
      })
      // Links that cross no part of the window are left out of the frame and of the hit test.
      .linkVisibility((link) => typeof link.source === "string" || typeof link.target === "string" || segmentInBox(live.current.view, link.source, link.target))
      .linkColor(colorOfLink)
      .linkWidth((link) => link.weight * live.current.props.appearance.linkWidthScale)
      .linkCanvasObjectMode(() => "after")
      .onNodeClick((node) => live.current.props.onSelect(node))
      .onNodeHover((node) => {
        live.current.highlight = neighbourhood(node, live.current.props.data.links);
        live.current.redraw();
      })
      .onZoom(({ k }) => {
        live.current.zoom = k;
        live.current.props.onZoomChange(k);
      })
      .onRenderFramePre((_context, zoom) => {
        live.current.nodesInFrame = 0;
        const corner = graph.screen2GraphCoords(0, 0);
        const opposite = graph.screen2GraphCoords(graph.width(), graph.height());
        live.current.view = boxBetween(corner, opposite, VIEW_MARGIN_PX / zoom);
      })
      // Marks the container once a frame has drawn every shown node, for whoever waits on the
      // first picture of new data (the end-to-end tests and the benchmark).
      .onRenderFramePost(() => {
        const shown = live.current.props.data;
        if (live.current.drawnFor === shown || live.current.nodesInFrame !== shown.nodes.length) return;
        live.current.drawnFor = shown;
        container.dataset.drawnNodes = String(shown.nodes.length);
      });
    graph.width(container.clientWidth).height(container.clientHeight);
    graph.zoom(1.000001, 0);
    live.current.props.onZoomChange(1);
    graphRef.current = graph;
    live.current.paintArrow = (link, context) => {
      if (!hasPosition(link.source) || !hasPosition(link.target)) return;
      const target = link.target;
      drawArrow(
        context,
        { x: link.source.x ?? 0, y: link.source.y ?? 0 },
        { x: target.x ?? 0, y: target.y ?? 0 },
        radiusOf(target),
        linkColor(live.current.palette, link.kind),
      );
    };
    // Setting an accessor is how the library is told to draw again once the simulation rests.
    live.current.redraw = () => graph.linkColor(colorOfLink);

    const resize = new ResizeObserver(() => graph.width(container.clientWidth).height(container.clientHeight));
    resize.observe(container);
    return () => {
      resize.disconnect();
      graph.pauseAnimation();
      graph._destructor();
      graphRef.current = null;
    };
  }, [radiusOf]);

  const { data, forces } = props;

  useEffect(() => {
    const graph = graphRef.current;
    if (!graph) return;
    delete containerRef.current?.dataset.drawnNodes;
    live.current.highlight = new Set();
    graph.graphData({ nodes: data.nodes, links: data.links.map((link) => ({ ...link })) });
    graph.d3Force("collide", usesCollision(data.nodes.length) ? collideForce(radiusOf) : null);
  }, [data, radiusOf]);

  useEffect(() => {
    const graph = graphRef.current;
    if (!graph) return;
    graph.d3Force("charge")?.strength(-forces.repulsion);
    graph.d3Force("link")?.distance(forces.linkDistance).strength(forces.linkStrength);
    graph.d3Force("center")?.strength(forces.gravity);
    graph.d3Force("radial", radialForce(forces.gravity, forces.linkDistance));
    graph.d3ReheatSimulation();
  }, [forces, theme]);

  const { arrows } = props.appearance;
  useEffect(() => {
    // The library makes a pass over every link each frame while a link painter is set, so the
    // arrow painter is set only while arrows are shown.
    const painter = arrows ? live.current.paintArrow : null;
    graphRef.current?.linkCanvasObject(painter ?? (undefined as unknown as CanvasCustomRenderFn<CanvasLink>));
  }, [arrows]);

  useEffect(() => {
    live.current.redraw();
  }, [props.appearance]);

  return <div ref={containerRef} className="absolute inset-0" data-testid="graph-canvas" />;
}
