// The page's side of the layout and link workers: hands the layout the shown graph and passes on
// option changes and drags; hands the link workers the view, the links' style, and each set of
// positions the layout answers. Once the links have been drawn at a set of positions, those are
// written into the shown nodes and the links' pictures are kept, and the page's canvas draws both.
import type { GraphNode } from "./graphData";
import type { JoinedLink } from "./graphHandoff";
import type { GraphForces } from "./graphOptions";
import { LinkBands, linkWorkerCount } from "./linkBands";
import type { LinkPicture, LinkView, PictureStyle } from "./linkPainter";
import type { LayoutData, LayoutFrame, LayoutRequest } from "./layoutSimulation";

/** The graph in the worker's typed arrays: `links` must have been joined to `nodes`. */
export function layoutDataOf(nodes: GraphNode[], links: JoinedLink<GraphNode>[], radii: Float32Array | null, forces: GraphForces): LayoutData {
  // Written in place: the graph of a large vault is hundreds of thousands of numbers.
  const indexOf = new Map(nodes.map((node, index) => [node, index]));
  const positions = new Float64Array(2 * nodes.length);
  nodes.forEach((node, index) => {
    positions[2 * index] = node.x ?? Number.NaN;
    positions[2 * index + 1] = node.y ?? Number.NaN;
  });
  const ends = new Uint32Array(2 * links.length);
  links.forEach((link, index) => {
    ends[2 * index] = indexOf.get(link.source) ?? 0;
    ends[2 * index + 1] = indexOf.get(link.target) ?? 0;
  });
  return {
    positions,
    layoutRatios: Float64Array.from(nodes, (node) => node.layoutRatio ?? Number.NaN),
    links: ends,
    radii,
    forces,
  };
}

export class LayoutClient {
  private readonly worker = new Worker(new URL("./layoutWorker.ts", import.meta.url), { type: "module" });
  private readonly links: LinkBands;
  private nodes: GraphNode[] = [];
  private indexOf = new Map<GraphNode, number>();
  private generation = 0;
  private drawnGeneration = 0;
  /** The last data whose layout has rested, and the last whose rest was reported. */
  private restedGeneration = 0;
  private settledGeneration = 0;
  private latestPictures: LinkPicture[] = [];

  /**
   * `onMoved` is called after the positions the links were drawn at have been written into the
   * nodes and their pictures have become `pictures`; `onSettled` after that, once per data given
   * to `setData`, when the positions are the ones its layout first rested at.
   */
  constructor(onMoved: () => void, onSettled: () => void) {
    this.worker.addEventListener("message", (event: MessageEvent<LayoutFrame>) => {
      if (event.data.generation !== this.generation) return;
      if (event.data.rested) this.restedGeneration = this.generation;
      this.links.moveTo(event.data.positions);
    });
    this.links = new LinkBands(linkWorkerCount(navigator.hardwareConcurrency || 1), (positions, pictures) => {
      this.latestPictures = pictures;
      this.nodes.forEach((node, index) => {
        node.x = positions[2 * index];
        node.y = positions[2 * index + 1];
      });
      this.drawnGeneration = this.generation;
      onMoved();
      if (this.restedGeneration !== this.generation || this.settledGeneration === this.generation) return;
      this.settledGeneration = this.generation;
      onSettled();
    });
  }

  /**
   * Starts laying out `nodes` afresh, they and their links drawn as `style` says;
   * positions of earlier data that are still on their way are dropped.
   */
  setData(nodes: GraphNode[], links: JoinedLink<GraphNode>[], radii: Float32Array | null, forces: GraphForces, style: PictureStyle): void {
    this.nodes = nodes;
    this.indexOf = new Map(nodes.map((node, index) => [node, index]));
    this.generation++;
    const data = layoutDataOf(nodes, links, radii, forces);
    this.send({ type: "data", generation: this.generation, ...data });
    this.links.setData(data.links, style, Float32Array.from(data.positions));
  }

  /** Whether the links of the current data have been drawn. */
  get linksDrawn(): boolean {
    return this.drawnGeneration === this.generation;
  }

  /**
   * The links as they were last drawn, in bands from top to bottom: of the current data or, until
   * those have been drawn, of the data before; none before the first drawing and while the view
   * has no area.
   */
  get pictures(): LinkPicture[] {
    return this.latestPictures;
  }

  setView(view: LinkView): void {
    this.links.setView(view);
  }

  /** How the current data's nodes and links are drawn from now on: one entry per each given to `setData`. */
  setStyle(style: PictureStyle): void {
    this.links.setStyle(style);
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
    this.links.stop();
    this.latestPictures = [];
  }

  private send(request: LayoutRequest): void {
    this.worker.postMessage(request);
  }
}
