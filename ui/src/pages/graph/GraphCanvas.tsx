// The force-directed canvas: one force-graph instance per mount, fed the shown nodes and the
// page's own drawing, a layout worker that runs the simulation with the page's forces, and link
// workers that draw the links and the nodes' circles into pictures, which each frame lays beneath
// the arrows and labels. The library's own simulation is left empty and it is given no links:
// registering each link for its hit test, and readying its own (never run) link force on them,
// held the page for a large vault. The library draws the labels, zooms and reports the nodes
// under the pointer; the page draws the arrows and finds the link under the pointer itself.
// Accessors read the latest props through a ref, so option changes redraw without rebuilding the
// instance.
import { useEffect, useRef } from "react";
import ForceGraph from "force-graph";
import { runInSlices } from "../../lib/slicedWork";
import { useThemeStore } from "../../stores/themeStore";
import type { GraphData, GraphNode } from "./graphData";
import { drawArrow, drawLabel, linkHasTooltip, nodeTooltip, type Point } from "./graphDrawing";
import type { GraphAppearance, GraphForces } from "./graphOptions";
import { graphPalette, linkColor, nodeColor, type GraphPalette } from "./graphPalette";
import { nodeRadius, showsLabels, usesCollision, type SimulationNode } from "./forces";
import { handoffSteps, type JoinedLink } from "./graphHandoff";
import { LayoutClient } from "./layoutClient";
import { linkAt } from "./linkHit";
import { LinkTooltip } from "./linkTooltip";
import { drawLinkPictures, sameView, type LinkStyle, type LinkView, type NodeStyle } from "./linkPainter";
import { boxBetween, circleInBox, EVERYWHERE, segmentInBox, VIEW_MARGIN_PX, type Box } from "./viewport";

export interface GraphCanvasProps {
  data: GraphData;
  appearance: GraphAppearance;
  forces: GraphForces;
  onSelect(node: GraphNode): void;
  onZoomChange(zoom: number): void;
}

type CanvasLink = JoinedLink<SimulationNode>;
type Graph = ForceGraph<SimulationNode, never>;

const positionOf = (node: SimulationNode) => ({ x: node.x ?? 0, y: node.y ?? 0 });

/** Screen pixels added to a link's width for its hover area. */
const LINK_HOVER_PX = 4;

/** Screen pixels left free around the nodes when the graph is brought into view. */
const FIT_PADDING_PX = 24;

/**
 * A new instance of the library in `container`, its simulation without forces and never ticked
 * (the layout worker moves the nodes), its canvases drawn in memory. A frame of a large vault is
 * thousands of circles and, with arrows on, as many triangles: the engine's accelerated canvas
 * rasterises paths several times slower than its in-memory one, where there is no GPU above all.
 * The library asks for its contexts while it is built and takes no context options, so the request
 * is widened for that moment only.
 */
function createGraph(container: HTMLElement): Graph {
  const prototype = HTMLCanvasElement.prototype;
  const getContext = prototype.getContext;
  prototype.getContext = function (this: HTMLCanvasElement, kind: string, options?: CanvasRenderingContext2DSettings) {
    return getContext.call(this, kind, kind === "2d" ? { ...options, willReadFrequently: true } : options);
  } as typeof getContext;
  try {
    return new ForceGraph<SimulationNode, never>(container)
      .d3Force("link", null)
      .d3Force("charge", null)
      .d3Force("center", null)
      .cooldownTicks(0);
  } finally {
    prototype.getContext = getContext;
  }
}

/** Each item's colour as an index into the distinct colours, in the order each first occurs. */
function indexedColors<Item>(items: Item[], colorOf: (item: Item) => string): { colors: string[]; colorOf: Uint8Array } {
  const colors: string[] = [];
  const indexOf = new Map<string, number>();
  const indices = Uint8Array.from(items, (item) => {
    const color = colorOf(item);
    let index = indexOf.get(color);
    if (index === undefined) indexOf.set(color, (index = colors.push(color) - 1));
    return index;
  });
  return { colors, colorOf: indices };
}

/** Each link's colour (faded outside a non-empty highlight set) and width, for the link worker. */
export function linkStyleOf(links: CanvasLink[], palette: GraphPalette, highlight: Set<GraphNode>, linkWidthScale: number): LinkStyle {
  const faded = (link: CanvasLink) => highlight.size > 0 && !(highlight.has(link.source) && highlight.has(link.target));
  return {
    ...indexedColors(links, (link) => (faded(link) ? palette.linkFaded : linkColor(palette, link.kind))),
    widths: Float32Array.from(links, (link) => link.weight * linkWidthScale),
  };
}

/**
 * Each node's colour (dimmed outside a non-empty highlight set when `dimming`) and drawn radius,
 * for the link workers.
 */
export function nodeStyleOf(nodes: GraphNode[], palette: GraphPalette, highlight: Set<GraphNode>, dimming: boolean, radiusOf: (node: GraphNode) => number): NodeStyle {
  const dimmed = (node: GraphNode) => dimming && highlight.size > 0 && !highlight.has(node);
  return {
    ...indexedColors(nodes, (node) => (dimmed(node) ? palette.nodeDimmed : nodeColor(palette, node.kind))),
    radii: Float32Array.from(nodes, radiusOf),
  };
}

/** The arrows of the links that cross `view`, their tips on their targets' circles. */
function drawArrows(context: CanvasRenderingContext2D, links: CanvasLink[], view: Box, palette: GraphPalette, radiusOf: (node: GraphNode) => number): void {
  for (const link of links) {
    if (!segmentInBox(view, link.source, link.target)) continue;
    drawArrow(context, positionOf(link.source), positionOf(link.target), radiusOf(link.target), linkColor(palette, link.kind));
  }
}

/** Where a pointer event lies in `element`, in its pixels. */
function pointIn(element: HTMLElement, event: PointerEvent): Point {
  const box = element.getBoundingClientRect();
  return { x: event.clientX - box.left, y: event.clientY - box.top };
}

/** The hovered node and every node linked to it, in either direction. */
function neighbourhood(node: GraphNode | null, links: CanvasLink[]): Set<GraphNode> {
  const nodes = new Set<GraphNode>();
  if (!node) return nodes;
  nodes.add(node);
  for (const link of links) {
    if (link.source === node) nodes.add(link.target);
    if (link.target === node) nodes.add(link.source);
  }
  return nodes;
}

/** Each shown node's collision radius, or null when the graph is too large for collisions. */
function collisionRadii(nodes: GraphNode[], radiusOf: (node: GraphNode) => number): Float32Array | null {
  return usesCollision(nodes.length) ? Float32Array.from(nodes, radiusOf) : null;
}

export function GraphCanvas(props: GraphCanvasProps) {
  const containerRef = useRef<HTMLDivElement>(null);
  const graphRef = useRef<Graph | null>(null);
  const layoutRef = useRef<LayoutClient | null>(null);
  const theme = useThemeStore((state) => state.resolved);
  const live = useRef({
    props,
    palette: graphPalette(theme),
    zoom: 1,
    highlight: new Set<GraphNode>(),
    /** The shown links, their ends joined to the shown nodes. */
    links: [] as CanvasLink[],
    /** The part of the graph plane the last frame showed: what lies outside is neither drawn nor hit-tested. */
    view: EVERYWHERE as Box,
    /** Nodes drawn in the current frame, and the shown data of which a whole frame was drawn. */
    nodesInFrame: 0,
    /** The shown data the library and the layout have been handed whole. */
    handedOver: null as GraphData | null,
    drawnFor: null as GraphData | null,
    /** The view last handed to the link workers. */
    linkView: null as LinkView | null,
    /** Whether the user has zoomed or panned since the shown data came: then its rest leaves the view alone. */
    viewTouched: false,
    redraw: () => {},
    /** Tells the link workers what the canvas shows at `zoom`, when that has changed. */
    sendView: (_zoom: number) => {},
    /** Where the pointer is over the canvas, in its pixels; null while it is elsewhere. */
    pointer: null as Point | null,
    /** The node the library reports under the pointer: its tooltip wins over a link's. */
    hoveredNode: null as GraphNode | null,
  });
  live.current.props = props;
  live.current.palette = graphPalette(theme);
  /** The drawn radius of a node under the current appearance. */
  const radiusOf = useRef((node: GraphNode) => {
    const { nodeSizeBase, nodeSizeScale } = live.current.props.appearance;
    return nodeRadius(node.degree, nodeSizeBase, nodeSizeScale);
  }).current;
  /** How the shown links and nodes are drawn now. */
  const currentStyle = useRef(() => {
    const { links, palette, highlight, props: current } = live.current;
    return {
      links: linkStyleOf(links, palette, highlight, current.appearance.linkWidthScale),
      nodes: nodeStyleOf(current.data.nodes, palette, highlight, current.appearance.highlightNeighbors, radiusOf),
    };
  }).current;

  useEffect(() => {
    const container = containerRef.current;
    if (!container) return;
    // The links drawn at new positions: the library is told to draw the nodes there. Until the
    // user zooms or pans, the view follows the layout of the shown data, every node in it, from
    // its first positions to where it rests; the container is marked once it rests, for whoever
    // waits on that moment.
    const fitUntouched = () => {
      if (!live.current.viewTouched) graph.zoomToFit(0, FIT_PADDING_PX);
    };
    // A labelled link under the pointer shows its label from the label zoom on, unless a node is
    // under the pointer; its hover area is its width and LINK_HOVER_PX screen pixels. The library
    // reports zooms while it is built, before there is a tooltip or a pointer.
    let tooltip: LinkTooltip | null = null;
    function showLinkUnderPointer() {
      const { pointer, hoveredNode, zoom, view, links, props: current } = live.current;
      const { labelZoomThreshold, linkWidthScale } = current.appearance;
      const link =
        pointer && !hoveredNode && zoom >= labelZoomThreshold
          ? linkAt(
              links,
              graph.screen2GraphCoords(pointer.x, pointer.y),
              (candidate) => linkHasTooltip(candidate, zoom, labelZoomThreshold) && segmentInBox(view, candidate.source, candidate.target),
              (candidate) => (candidate.weight * linkWidthScale + LINK_HOVER_PX) / zoom,
            )
          : null;
      if (link && pointer) tooltip?.show(link.label ?? "", pointer);
      else tooltip?.hide();
    }
    const layout = new LayoutClient(
      () => {
        fitUntouched();
        graph.d3ReheatSimulation();
        showLinkUnderPointer();
      },
      () => {
        fitUntouched();
        container.dataset.settledNodes = String(live.current.props.data.nodes.length);
      },
    );
    layoutRef.current = layout;
    const graph: Graph = createGraph(container)
      .backgroundColor("rgba(0,0,0,0)")
      .nodeRelSize(4)
      .linkDirectionalArrowLength(0)
      .nodeVal((node) => {
        const { nodeSizeBase, nodeSizeScale } = live.current.props.appearance;
        return nodeSizeBase + node.degree * nodeSizeScale;
      })
      .nodeLabel(nodeTooltip)
      // The nodes' circles are in the link workers' pictures; the library draws their labels.
      .nodeCanvasObject((node, context, zoom) => {
        live.current.nodesInFrame++;
        const { palette, highlight, props: current } = live.current;
        if (!showsLabels(current.data.nodes.length)) return;
        const dimmed = current.appearance.highlightNeighbors && highlight.size > 0 && !highlight.has(node);
        drawLabel(context, positionOf(node), radiusOf(node), { text: node.label, color: dimmed ? palette.labelDimmed : palette.label, zoom });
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
      .onNodeClick((node) => live.current.props.onSelect(node))
      .onNodeDrag((node) => layout.pin(node, true))
      .onNodeDragEnd((node) => layout.pin(node, false))
      .onNodeHover((node) => {
        live.current.hoveredNode = node;
        live.current.highlight = neighbourhood(node, live.current.links);
        live.current.redraw();
        showLinkUnderPointer();
      })
      .onZoom(({ k }) => {
        live.current.zoom = k;
        live.current.props.onZoomChange(k);
        showLinkUnderPointer();
      })
      // The pictures of the links and nodes go beneath everything the library draws, the arrows
      // just above them.
      .onRenderFramePre((context, zoom) => {
        live.current.nodesInFrame = 0;
        const corner = graph.screen2GraphCoords(0, 0);
        const opposite = graph.screen2GraphCoords(graph.width(), graph.height());
        live.current.view = boxBetween(corner, opposite, VIEW_MARGIN_PX / zoom);
        live.current.sendView(zoom);
        if (live.current.linkView) drawLinkPictures(context, layout.pictures, live.current.linkView);
        if (live.current.props.appearance.arrows) drawArrows(context, live.current.links, live.current.view, live.current.palette, radiusOf);
      })
      // Marks the container once a frame has drawn the pictures of the shown nodes and links,
      // for whoever waits on the first picture of new data (the end-to-end tests and the benchmark).
      .onRenderFramePost(() => {
        const shown = live.current.props.data;
        if (live.current.handedOver !== shown || live.current.drawnFor === shown || live.current.nodesInFrame !== shown.nodes.length || !layout.linksDrawn) return;
        live.current.drawnFor = shown;
        container.dataset.drawnNodes = String(shown.nodes.length);
      });
    graph.width(container.clientWidth).height(container.clientHeight);
    graph.zoom(1.000001, 0);
    live.current.props.onZoomChange(1);
    graphRef.current = graph;
    // Made after the library, which empties the container as it is built.
    tooltip = new LinkTooltip(container);
    live.current.sendView = (zoom) => {
      const corner = graph.screen2GraphCoords(0, 0);
      const linkView = { left: corner.x, top: corner.y, zoom, width: graph.width(), height: graph.height(), pixelRatio: window.devicePixelRatio };
      if (sameView(live.current.linkView, linkView)) return;
      live.current.linkView = linkView;
      layout.setView(linkView);
    };
    // A tick of the library's empty simulation is how it is told to draw again once the layout rests.
    live.current.redraw = () => {
      layout.setStyle(currentStyle());
      graph.d3ReheatSimulation();
    };

    const resize = new ResizeObserver(() => graph.width(container.clientWidth).height(container.clientHeight));
    resize.observe(container);
    const touched = () => (live.current.viewTouched = true);
    const pointerMoved = (event: PointerEvent) => {
      live.current.pointer = pointIn(container, event);
      showLinkUnderPointer();
    };
    const pointerLeft = () => {
      live.current.pointer = null;
      tooltip.hide();
    };
    container.addEventListener("wheel", touched, { passive: true });
    container.addEventListener("pointerdown", touched);
    container.addEventListener("pointermove", pointerMoved);
    container.addEventListener("pointerleave", pointerLeft);
    return () => {
      container.removeEventListener("wheel", touched);
      container.removeEventListener("pointerdown", touched);
      container.removeEventListener("pointermove", pointerMoved);
      container.removeEventListener("pointerleave", pointerLeft);
      tooltip?.remove();
      resize.disconnect();
      layout.stop();
      layoutRef.current = null;
      graph.pauseAnimation();
      graph._destructor();
      graphRef.current = null;
    };
  }, [radiusOf, currentStyle]);

  const { data, forces } = props;
  const { nodeSizeBase, nodeSizeScale } = props.appearance;

  useEffect(() => {
    const graph = graphRef.current;
    const layout = layoutRef.current;
    if (!graph || !layout) return;
    delete containerRef.current?.dataset.drawnNodes;
    delete containerRef.current?.dataset.settledNodes;
    live.current.viewTouched = false;
    live.current.highlight = new Set();
    // Handed over in slices of the page's thread: the canvas goes on drawing the data before
    // (or nothing) meanwhile.
    let replaced = false;
    const steps = handoffSteps(data.nodes, data.links, {
      keepLinks: (links) => (live.current.links = links),
      startLayout: (nodes, links) => {
        // The link workers draw the new links at once, before the layout's first tick: they need
        // to know the view.
        live.current.sendView(graph.zoom());
        layout.setData(nodes, links, collisionRadii(nodes, radiusOf), live.current.props.forces, currentStyle());
      },
      handToLibrary: (nodes) => graph.graphData({ nodes, links: [] }),
    });
    void runInSlices(steps, () => replaced).then((finished) => {
      if (finished !== null) live.current.handedOver = data;
    });
    return () => {
      replaced = true;
    };
  }, [data, radiusOf, currentStyle]);

  useEffect(() => {
    layoutRef.current?.setForces(forces);
  }, [forces, theme]);

  useEffect(() => {
    layoutRef.current?.setRadii(collisionRadii(live.current.props.data.nodes, radiusOf));
  }, [nodeSizeBase, nodeSizeScale, radiusOf]);

  useEffect(() => {
    live.current.redraw();
  }, [props.appearance, theme]);

  return <div ref={containerRef} className="absolute inset-0" data-testid="graph-canvas" />;
}
