// The page's own simulation forces: a radial pull that keeps each node near the ring the first
// layout gave it, and a collision force on a spatial hash so that only neighbouring cells are
// compared. Both follow the d3 force protocol: called with alpha on each tick, given the nodes
// through `initialize`.
import type { GraphNode } from "./graphData";

/** What the forces read and move: a position, a velocity and the ring the first layout gave. */
export interface MovingNode {
  x?: number;
  y?: number;
  vx?: number;
  vy?: number;
  layoutRatio?: number;
}

export interface SimulationNode extends GraphNode, MovingNode {}

export interface Force<Node extends MovingNode = MovingNode> {
  (alpha: number): void;
  initialize(nodes: Node[]): void;
}

/** Labels are drawn only up to this many shown nodes. */
export const LABEL_NODE_LIMIT = 200;
/** The collision force runs only up to this many shown nodes. */
export const COLLIDE_NODE_LIMIT = 1500;

export const showsLabels = (nodeCount: number) => nodeCount <= LABEL_NODE_LIMIT;
export const usesCollision = (nodeCount: number) => nodeCount <= COLLIDE_NODE_LIMIT;

/** The drawn radius of a node: grows with the square root of its size value. */
export function nodeRadius(degree: number, nodeSizeBase: number, nodeSizeScale: number): number {
  return Math.max(1.5, Math.sqrt(nodeSizeBase + degree * nodeSizeScale) * 1.8);
}

const finite = (value: number | undefined) => (value !== undefined && Number.isFinite(value) ? value : 0);

/**
 * Pulls each node towards the radius `base × layoutRatio`, where the base grows with the square
 * root of the node count; stronger with more gravity, within 0.15 to 0.8.
 */
export function radialForce(gravity: number, linkDistance: number): Force {
  let nodes: MovingNode[] = [];
  const strength = Math.min(0.8, Math.max(0.15, gravity * 0.6));
  const distance = linkDistance > 0 ? linkDistance : 40;
  const force = (alpha: number) => {
    const base = distance * Math.sqrt(Math.max(nodes.length, 1));
    for (const node of nodes) {
      if (node.layoutRatio === undefined || !Number.isFinite(node.layoutRatio)) continue;
      const x = finite(node.x);
      const y = finite(node.y);
      const d = Math.hypot(x, y);
      if (d < 0.000001) continue;
      const factor = ((base * node.layoutRatio - d) / d) * strength * alpha;
      node.vx = finite(node.vx) + x * factor;
      node.vy = finite(node.vy) + y * factor;
    }
  };
  force.initialize = (initial: MovingNode[]) => {
    nodes = initial;
  };
  return force;
}

const cellKey = (cx: number, cy: number) => (cx + 32768) * 131072 + (cy + 32768);

/**
 * Pushes apart nodes whose circles (radius + 2) overlap. Nodes are hashed into cells twice the
 * largest radius wide, so each node is compared only with the nodes of its own and the eight
 * adjacent cells.
 */
export function collideForce<Node extends MovingNode>(radiusOf: (node: Node, index: number) => number): Force<Node> {
  let nodes: Node[] = [];
  const force = () => {
    const radii = nodes.map((node, index) => {
      const radius = radiusOf(node, index);
      return (radius > 0 ? radius : 1) + 2;
    });
    const cellSize = 2 * radii.reduce((largest, radius) => Math.max(largest, radius), 1);
    const cells = new Map<number, number[]>();
    const cellOf = nodes.map((node, index) => {
      const cx = Math.floor(finite(node.x) / cellSize);
      const cy = Math.floor(finite(node.y) / cellSize);
      const key = cellKey(cx, cy);
      const members = cells.get(key);
      if (members) members.push(index);
      else cells.set(key, [index]);
      return [cx, cy] as const;
    });
    nodes.forEach((_, i) => {
      const [cx, cy] = cellOf[i];
      for (let dx = -1; dx <= 1; dx++) {
        for (let dy = -1; dy <= 1; dy++) {
          for (const j of cells.get(cellKey(cx + dx, cy + dy)) ?? []) {
            if (j > i) separate(i, j, radii[i] + radii[j]);
          }
        }
      }
    });
  };
  const separate = (i: number, j: number, sum: number) => {
    const a = nodes[i];
    const b = nodes[j];
    let ox = finite(b.x) - finite(a.x);
    let oy = finite(b.y) - finite(a.y);
    let distanceSquared = ox * ox + oy * oy;
    if (distanceSquared >= sum * sum) return;
    if (distanceSquared < 0.000001) {
      ox = 0.5 + (i % 7) * 0.05;
      oy = 0.5 + (j % 5) * 0.05;
      distanceSquared = ox * ox + oy * oy;
    }
    const distance = Math.sqrt(distanceSquared);
    const push = ((sum - distance) / distance) * 0.3;
    a.vx = finite(a.vx) - ox * push;
    a.vy = finite(a.vy) - oy * push;
    b.vx = finite(b.vx) + ox * push;
    b.vy = finite(b.vy) + oy * push;
  };
  force.initialize = (initial: Node[]) => {
    nodes = initial;
  };
  return force;
}
