// New shown data reaches the canvas in steps, so that no step holds the page for the whole of a
// vault of thousands of notes: the links are joined to the nodes a few thousand at a time, then
// the layout and link workers are given the graph, then the canvas library. The library is handed
// its part in one call: it registers each object it is given for hit-testing, and looks up again,
// slowly, every one it was given before, so handing it growing parts costs far more.
import { runAtOnce } from "../../lib/slicedWork";
import type { GraphLink, GraphNode } from "./graphData";

/** A link whose ends are the node objects themselves, as the canvas draws it. */
export interface JoinedLink<Node extends GraphNode> extends Omit<GraphLink, "source" | "target"> {
  source: Node;
  target: Node;
}

/** Links joined between two stops. */
const LINKS_PER_STEP = 2048;

/** What the canvas is given: a graph the library draws, hands to the layout, and whose links are kept. */
export interface HandoffTarget<Node extends GraphNode> {
  /** The shown links, joined to the shown nodes: called once, before the layout is given them. */
  keepLinks(links: JoinedLink<Node>[]): void;
  /** Starts laying out and drawing the whole graph. */
  startLayout(nodes: Node[], links: JoinedLink<Node>[]): void;
  /** The shown graph, `nodes` and `links`, is the library's to draw from now on; it takes of it what it needs. */
  handToLibrary(nodes: Node[], links: JoinedLink<Node>[]): void;
}

/**
 * The steps of joining `links` to `nodes`, stopping every LINKS_PER_STEP links: its return value
 * is the joined links, without those with an end not among `nodes`.
 */
export function* joinLinkSteps<Node extends GraphNode>(nodes: Node[], links: GraphLink[]): Generator<void, JoinedLink<Node>[]> {
  const byId = new Map(nodes.map((node) => [node.id, node]));
  const joined: JoinedLink<Node>[] = [];
  for (let index = 0; index < links.length; index++) {
    const link = links[index];
    const source = byId.get(link.source);
    const target = byId.get(link.target);
    if (source && target) joined.push({ ...link, source, target });
    if ((index + 1) % LINKS_PER_STEP === 0) yield;
  }
  return joined;
}

/** The shown links with their ends joined to the nodes; a link with an end not shown is left out. */
export function joinLinks<Node extends GraphNode>(nodes: Node[], links: GraphLink[]): JoinedLink<Node>[] {
  return runAtOnce(joinLinkSteps(nodes, links));
}

/** The steps of handing `nodes` and `links` to `target`, stopping between any two that may take long. */
export function* handoffSteps<Node extends GraphNode>(nodes: Node[], links: GraphLink[], target: HandoffTarget<Node>): Generator<void, void> {
  const joined = yield* joinLinkSteps(nodes, links);
  target.keepLinks(joined);
  yield;
  target.startLayout(nodes, joined);
  yield;
  target.handToLibrary(nodes, joined);
}
