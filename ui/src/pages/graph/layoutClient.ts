// The page's side of the layout worker: hands it the shown graph, passes on option changes and
// drags, and writes the positions it answers into the shown nodes, which the canvas then draws.
import type { GraphLink, GraphNode } from "./graphData";
import type { GraphForces } from "./graphOptions";
import type { LayoutData, LayoutFrame, LayoutRequest } from "./layoutSimulation";

/** A link whose ends are the node objects themselves, as the canvas draws it. */
export interface JoinedLink<Node extends GraphNode> extends Omit<GraphLink, "source" | "target"> {
  source: Node;
  target: Node;
}

/** The shown links with their ends joined to the nodes; a link with an end not shown is left out. */
export function joinLinks<Node extends GraphNode>(nodes: Node[], links: GraphLink[]): JoinedLink<Node>[] {
  const byId = new Map(nodes.map((node) => [node.id, node]));
  return links.flatMap((link) => {
    const source = byId.get(link.source);
    const target = byId.get(link.target);
    return source && target ? [{ ...link, source, target }] : [];
  });
}

/** The graph in the worker's typed arrays: `links` must have been joined to `nodes`. */
export function layoutDataOf(nodes: GraphNode[], links: JoinedLink<GraphNode>[], radii: Float32Array | null, forces: GraphForces): LayoutData {
  const indexOf = new Map(nodes.map((node, index) => [node, index]));
  return {
    positions: Float64Array.from(nodes.flatMap((node) => [node.x ?? Number.NaN, node.y ?? Number.NaN])),
    layoutRatios: Float64Array.from(nodes, (node) => node.layoutRatio ?? Number.NaN),
    links: Uint32Array.from(links.flatMap((link) => [indexOf.get(link.source) ?? 0, indexOf.get(link.target) ?? 0])),
    radii,
    forces,
  };
}

export class LayoutClient {
  private readonly worker = new Worker(new URL("./layoutWorker.ts", import.meta.url), { type: "module" });
  private nodes: GraphNode[] = [];
  private indexOf = new Map<GraphNode, number>();
  private generation = 0;

  /** `onMoved` is called after new positions have been written into the nodes. */
  constructor(onMoved: () => void) {
    this.worker.addEventListener("message", (event: MessageEvent<LayoutFrame>) => {
      if (event.data.generation !== this.generation) return;
      const { positions } = event.data;
      this.nodes.forEach((node, index) => {
        node.x = positions[2 * index];
        node.y = positions[2 * index + 1];
      });
      onMoved();
    });
  }

  /** Starts laying out `nodes` afresh; positions of earlier data that are still on their way are dropped. */
  setData(nodes: GraphNode[], links: JoinedLink<GraphNode>[], radii: Float32Array | null, forces: GraphForces): void {
    this.nodes = nodes;
    this.indexOf = new Map(nodes.map((node, index) => [node, index]));
    this.generation++;
    this.send({ type: "data", generation: this.generation, ...layoutDataOf(nodes, links, radii, forces) });
  }

  setForces(forces: GraphForces): void {
    this.send({ type: "forces", forces });
  }

  setRadii(radii: Float32Array | null): void {
    this.send({ type: "radii", radii });
  }

  /** Holds `node` where it is (its fx, fy) while `dragging`, else lets it go. */
  pin(node: GraphNode & { fx?: number; fy?: number }, dragging: boolean): void {
    const index = this.indexOf.get(node);
    if (index === undefined) return;
    this.send({ type: "pin", index, x: dragging ? (node.fx ?? null) : null, y: dragging ? (node.fy ?? null) : null, dragging });
  }

  stop(): void {
    this.worker.terminate();
  }

  private send(request: LayoutRequest): void {
    this.worker.postMessage(request);
  }
}
