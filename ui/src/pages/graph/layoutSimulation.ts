// The force simulation that lays the graph out, as the layout worker runs it: the link and centre
// forces of the canvas library's own simulation (the same package, the same defaults), its charge
// force computed over typed arrays, and the page's radial and collide forces, over plain nodes that
// carry only what the forces read.
// It runs off the page's thread because one tick of a large vault takes longer than a frame.
import { forceCenter, forceLink, forceSimulation, type SimulationNodeDatum } from "d3-force-3d";
import { collideForce, radialForce, type MovingNode } from "./forces";
import type { GraphForces } from "./graphOptions";
import { manyBodyForce } from "./manyBody";

/** The graph as the simulation needs it, in typed arrays that cross to the worker cheaply. */
export interface LayoutData {
  /** x and y of each node in turn; NaN where a node has no position yet. */
  positions: Float64Array;
  /** Each node's share of the ring radius; NaN where it has none. */
  layoutRatios: Float64Array;
  /** The indices of each link's source and target in turn. */
  links: Uint32Array;
  /** Each node's collision radius, or null when the graph is too large for collisions. */
  radii: Float32Array | null;
  forces: GraphForces;
}

/** What the page asks of the worker. */
export type LayoutRequest =
  | ({ type: "data"; generation: number } & LayoutData)
  | { type: "forces"; forces: GraphForces }
  | { type: "radii"; radii: Float32Array | null }
  /** A dragged node is held at (x, y) while `dragging`; null coordinates let it go. */
  | { type: "pin"; index: number; x: number | null; y: number | null; dragging: boolean };

/**
 * What the worker answers after each tick: every node's x and y in turn, for the data of
 * `generation`; `rested` on the last tick before the worker stops, the layout cooled.
 */
export interface LayoutFrame {
  generation: number;
  positions: Float32Array;
  rested: boolean;
}

type LayoutNode = SimulationNodeDatum & MovingNode;

/** How strongly the simulation stays warm while a node is dragged, as the library does. */
const DRAG_ALPHA_TARGET = 0.3;

const finiteOrUndefined = (value: number) => (Number.isFinite(value) ? value : undefined);

export class LayoutSimulation {
  private readonly nodes: LayoutNode[];
  private readonly charge = manyBodyForce<LayoutNode>();
  private readonly link = forceLink<LayoutNode>();
  private readonly center = forceCenter<LayoutNode>();
  private readonly simulation = forceSimulation<LayoutNode>().stop();
  private radii: Float32Array | null = null;

  constructor(data: LayoutData) {
    this.nodes = Array.from(data.layoutRatios, (ratio, index) => ({
      x: finiteOrUndefined(data.positions[2 * index]),
      y: finiteOrUndefined(data.positions[2 * index + 1]),
      layoutRatio: finiteOrUndefined(ratio),
    }));
    this.link.links(
      Array.from({ length: data.links.length / 2 }, (_, index) => ({ source: data.links[2 * index], target: data.links[2 * index + 1] })),
    );
    this.simulation.nodes(this.nodes).force("link", this.link).force("charge", this.charge).force("center", this.center);
    this.setRadii(data.radii);
    this.setForces(data.forces);
  }

  /** Applies the forces options and heats the simulation up again. */
  setForces(forces: GraphForces): void {
    this.charge.strength(-forces.repulsion);
    this.link.distance(forces.linkDistance).strength(forces.linkStrength);
    this.center.strength(forces.gravity);
    this.simulation.force("radial", radialForce(forces.gravity, forces.linkDistance)).alpha(1);
  }

  /** Collision radii per node from now on; null detaches the collide force. */
  setRadii(radii: Float32Array | null): void {
    const attach = (this.radii === null) !== (radii === null);
    this.radii = radii;
    if (attach) this.simulation.force("collide", radii ? collideForce<LayoutNode>((_, index) => this.radii?.[index] ?? 0) : null);
  }

  /** Holds node `index` at (x, y) while it is dragged; null coordinates release it. */
  pin(index: number, x: number | null, y: number | null, dragging: boolean): void {
    const node = this.nodes[index];
    if (!node) return;
    node.fx = x;
    node.fy = y;
    this.simulation.alphaTarget(dragging ? DRAG_ALPHA_TARGET : 0);
  }

  tick(): void {
    this.simulation.tick();
  }

  /** Whether the simulation has cooled, as the canvas library judges its own: its heat below the minimum. */
  cooled(): boolean {
    return this.simulation.alpha() < this.simulation.alphaMin();
  }

  /** A new buffer with every node's x and y in turn. */
  positions(): Float32Array {
    const positions = new Float32Array(this.nodes.length * 2);
    this.nodes.forEach((node, index) => {
      positions[2 * index] = node.x ?? Number.NaN;
      positions[2 * index + 1] = node.y ?? Number.NaN;
    });
    return positions;
  }
}
