// The graph the page draws, built from a vault analysis: note, tag and broken-link nodes, with
// the links between them, a first spiral layout, and the filters of the settings window.
import type { VaultAnalysis } from "../../lib/commands/vaultAnalysis";
import { runAtOnce, runInSlices } from "../../lib/slicedWork";
import type { GraphFilter } from "./graphOptions";

export type GraphNodeKind = "note" | "tag" | "attachment" | "external" | "broken";
export type GraphLinkKind = "tag" | "wiki" | "markdown" | "image" | "external" | "broken";

export interface GraphNode {
  id: string;
  label: string;
  kind: GraphNodeKind;
  /** Number of link ends at the node; a self-link counts twice. */
  degree: number;
  orphan: boolean;
  /** A note's full path, for opening it. */
  path?: string;
  tags?: string[];
  /** Where on the spiral the node started, as a share of the ring radius. */
  layoutRatio?: number;
  x?: number;
  y?: number;
}

export interface GraphLink {
  source: string;
  target: string;
  label?: string;
  kind: GraphLinkKind;
  weight: number;
}

export interface GraphData {
  nodes: GraphNode[];
  links: GraphLink[];
}

const TAG_LINK_WEIGHT = 0.6;
const GOLDEN_ANGLE = (137.508 * Math.PI) / 180;

/** The root without trailing "/" or "\", joined to a relative path with "/". */
export function joinRoot(root: string, path: string): string {
  return `${root.replace(/[/\\]+$/, "")}/${path}`;
}

/** Items (files, tags, links) taken between two checks of the time while the graph is built. */
const ITEMS_PER_STEP = 256;

/**
 * The building of the graph of `analysis`, stopping after every ITEMS_PER_STEP items: its return
 * value is the graph's nodes and links. Ids are unique and the first node made for an id wins.
 */
function* graphBuildSteps(analysis: VaultAnalysis): Generator<void, GraphData> {
  const nodes = new Map<string, GraphNode>();
  const links: GraphLink[] = [];
  let items = 0;
  const addNode = (node: Omit<GraphNode, "degree" | "orphan">) => {
    if (!nodes.has(node.id)) nodes.set(node.id, { ...node, degree: 0, orphan: true });
  };

  for (const file of analysis.files) {
    addNode({ id: file.path, label: file.title || file.name, kind: "note", path: joinRoot(analysis.root, file.path), tags: file.tags });
    if (++items % ITEMS_PER_STEP === 0) yield;
  }
  for (const file of analysis.files) {
    for (const tag of file.tags) {
      const id = `#${tag}`;
      addNode({ id, label: id, kind: "tag" });
      links.push({ source: file.path, target: id, kind: "tag", weight: TAG_LINK_WEIGHT });
      if (++items % ITEMS_PER_STEP === 0) yield;
    }
  }
  for (const edge of analysis.graph.edges) {
    if (edge.resolved) {
      const label = edge.resolved.slice(edge.resolved.lastIndexOf("/") + 1);
      addNode({ id: edge.resolved, label, kind: "note", path: joinRoot(analysis.root, edge.resolved) });
    } else {
      addNode({ id: edge.target, label: edge.target, kind: "broken" });
    }
    links.push({
      source: edge.source,
      target: edge.resolved ?? edge.target,
      label: edge.raw,
      kind: edge.resolved ? (edge.kind === "MARKDOWN" ? "markdown" : "wiki") : "broken",
      weight: 1,
    });
    if (++items % ITEMS_PER_STEP === 0) yield;
  }
  return computeDegrees({ nodes: [...nodes.values()], links });
}

/** Turns an analysis into nodes and links; ids are unique and the first node made for an id wins. */
export function buildGraphData(analysis: VaultAnalysis): GraphData {
  return runAtOnce(graphBuildSteps(analysis));
}

/**
 * `buildGraphData` and `initialLayout` of `analysis` in slices of the page's thread, the first
 * in a later task than the call; null when `cancelled()` has turned true between two slices.
 */
export async function buildGraphDataInSlices(analysis: VaultAnalysis, cancelled: () => boolean): Promise<GraphData | null> {
  const data = await runInSlices(graphBuildSteps(analysis), cancelled);
  return data && initialLayout(data);
}

/** Sets each node's degree from the links (a self-link adds 2) and marks degree 0 as orphan. */
export function computeDegrees(data: GraphData): GraphData {
  const degrees = new Map<string, number>();
  const bump = (id: string) => degrees.set(id, (degrees.get(id) ?? 0) + 1);
  for (const link of data.links) {
    bump(link.source);
    bump(link.target);
  }
  for (const node of data.nodes) {
    node.degree = degrees.get(node.id) ?? 0;
    node.orphan = node.degree === 0;
  }
  return data;
}

/**
 * Places the nodes on a golden-angle spiral, the best connected nearest the centre, so the
 * simulation starts close to its rest shape. Nodes that already have coordinates keep them.
 */
export function initialLayout(data: GraphData): GraphData {
  const count = data.nodes.length;
  const radius = 40 * Math.sqrt(Math.max(count, 1));
  const order = data.nodes
    .map((node, index) => ({ node, index }))
    .sort((a, b) => b.node.degree - a.node.degree || compareText(a.node.id, b.node.id) || a.index - b.index);
  order.forEach(({ node }, position) => {
    const ratio = Math.sqrt(0.04 + (0.96 * (position + 0.5)) / count);
    const angle = position * GOLDEN_ANGLE;
    node.layoutRatio = ratio;
    if (Number.isFinite(node.x) && Number.isFinite(node.y)) return;
    node.x = radius * ratio * Math.cos(angle);
    node.y = radius * ratio * Math.sin(angle);
  });
  return data;
}

const compareText = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

/**
 * Keeps the nodes whose kind is switched on, drops orphans unless they are asked for, and with a
 * keyword keeps only nodes whose label or id contains it. Links survive when both ends do. The
 * node objects are shared with the input, so positions survive a change of filter.
 */
export function filterGraphData(data: GraphData, filter: GraphFilter): GraphData {
  const keyword = filter.keyword.trim().toLowerCase();
  const nodes = data.nodes.filter((node) => {
    if (filter[node.kind] !== true) return false;
    if (node.orphan && !filter.orphans) return false;
    return keyword === "" || `${node.label} ${node.id}`.toLowerCase().includes(keyword);
  });
  const kept = new Set(nodes.map((node) => node.id));
  const links = data.links.filter((link) => kept.has(link.source) && kept.has(link.target));
  return { nodes, links };
}
