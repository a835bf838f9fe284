// The charge force between every pair of nodes, by the Barnes-Hut approximation over a quadtree,
// as the layout library's many-body force computes it with its defaults (the same tree and
// visiting order, theta 0.9, a least distance of 1 and no greatest, the same jitter of coincident
// nodes and the same velocity change), but with the tree kept in flat typed arrays that are
// reused from tick to tick instead of an object per cell.
// A large vault's tick is mostly this force, so it is what sets how often the layout moves.
import type { Force, MovingNode } from "./forces";

/** Cells farther than their width over theta act as one body. */
const THETA_SQUARED = 0.81;
/** Closer pairs are treated as this far apart, so that the force stays bounded. */
const DISTANCE_MIN_SQUARED = 1;

/** The library's nudge for a zero offset: tiny, in a direction drawn from the simulation's source. */
const jiggle = (random: () => number) => (random() - 0.5) * 1e-6;

export interface ManyBodyForce<Node extends MovingNode> extends Force<Node> {
  (alpha: number): void;
  /** Every node's charge from now on: negative repels. */
  strength(value: number): ManyBodyForce<Node>;
}

// A slot of the tree (the root or a cell's child) holds EMPTY, a leaf as `-(first point + 2)`, or
// the index of an inner cell. A leaf's points coincide and are chained through `nextPoint`, the
// latest added first, as the library chains them.
const EMPTY = -1;
const leafSlot = (point: number) => -point - 2;
const pointOfLeaf = (slot: number) => -slot - 2;

/** The quadtree of one tick: cells, their children, and the charge and centre each accumulates. */
class FlatQuadtree {
  children = new Int32Array(0);
  cellValue = new Float64Array(0);
  cellX = new Float64Array(0);
  cellY = new Float64Array(0);
  cellWidth = new Float64Array(0);
  nextPoint = new Int32Array(0);
  root = EMPTY;
  cellCount = 0;
  x0 = 0;
  y0 = 0;
  width = 1;

  /** Builds the tree of `count` points at (xs[i], ys[i]); points with a NaN coordinate are left out. */
  build(xs: Float64Array, ys: Float64Array, count: number): void {
    this.root = EMPTY;
    this.cellCount = 0;
    if (this.nextPoint.length < count) this.nextPoint = new Int32Array(count);
    if (!this.cover(xs, ys, count)) return;
    for (let point = 0; point < count; point++) {
      if (!Number.isNaN(xs[point]) && !Number.isNaN(ys[point])) this.add(point, xs, ys);
    }
  }

  /**
   * The root square: its corner at the floor of the least coordinates, its side doubled from 1
   * until it holds the greatest, as the library grows its extent (so that quadrant edges are
   * exact). False with no points.
   */
  private cover(xs: Float64Array, ys: Float64Array, count: number): boolean {
    let minX = Infinity;
    let minY = Infinity;
    let maxX = -Infinity;
    let maxY = -Infinity;
    for (let point = 0; point < count; point++) {
      const x = xs[point];
      const y = ys[point];
      if (Number.isNaN(x) || Number.isNaN(y)) continue;
      if (x < minX) minX = x;
      if (x > maxX) maxX = x;
      if (y < minY) minY = y;
      if (y > maxY) maxY = y;
    }
    if (minX > maxX || minY > maxY) return false;
    this.x0 = Math.floor(minX);
    this.y0 = Math.floor(minY);
    this.width = 1;
    while (maxX >= this.x0 + this.width || maxY >= this.y0 + this.width) this.width *= 2;
    return true;
  }

  private add(point: number, xs: Float64Array, ys: Float64Array): void {
    this.nextPoint[point] = EMPTY;
    if (this.root === EMPTY) {
      this.root = leafSlot(point);
      return;
    }
    const x = xs[point];
    const y = ys[point];
    let x0 = this.x0;
    let y0 = this.y0;
    let x1 = x0 + this.width;
    let y1 = y0 + this.width;
    // The slot that holds the descent's current node: -1 for the root, else a child's position.
    let slotAt = -1;
    let slot = this.root;
    while (slot >= 0) {
      const xm = (x0 + x1) / 2;
      const ym = (y0 + y1) / 2;
      const right = x >= xm ? 1 : 0;
      const bottom = y >= ym ? 1 : 0;
      if (right) x0 = xm;
      else x1 = xm;
      if (bottom) y0 = ym;
      else y1 = ym;
      slotAt = 4 * slot + ((bottom << 1) | right);
      slot = this.children[slotAt];
    }
    if (slot === EMPTY) {
      this.children[slotAt] = leafSlot(point);
      return;
    }
    const other = pointOfLeaf(slot);
    const otherX = xs[other];
    const otherY = ys[other];
    if (x === otherX && y === otherY) {
      this.nextPoint[point] = other;
      this.setSlot(slotAt, leafSlot(point));
      return;
    }
    // Split until the two points fall into different quadrants.
    for (;;) {
      const cell = this.newCell(x1 - x0);
      this.setSlot(slotAt, cell);
      const xm = (x0 + x1) / 2;
      const ym = (y0 + y1) / 2;
      const right = x >= xm ? 1 : 0;
      const bottom = y >= ym ? 1 : 0;
      if (right) x0 = xm;
      else x1 = xm;
      if (bottom) y0 = ym;
      else y1 = ym;
      const mine = (bottom << 1) | right;
      const theirs = ((otherY >= ym ? 1 : 0) << 1) | (otherX >= xm ? 1 : 0);
      if (mine !== theirs) {
        this.children[4 * cell + theirs] = slot;
        this.children[4 * cell + mine] = leafSlot(point);
        return;
      }
      slotAt = 4 * cell + mine;
    }
  }

  private setSlot(slotAt: number, value: number): void {
    if (slotAt < 0) this.root = value;
    else this.children[slotAt] = value;
  }

  private newCell(width: number): number {
    const cell = this.cellCount++;
    if (cell >= this.cellWidth.length) this.grow(Math.max(64, 2 * this.cellWidth.length));
    this.children.fill(EMPTY, 4 * cell, 4 * cell + 4);
    this.cellWidth[cell] = width;
    return cell;
  }

  private grow(capacity: number): void {
    const children = new Int32Array(4 * capacity);
    children.set(this.children);
    this.children = children;
    const widths = new Float64Array(capacity);
    widths.set(this.cellWidth);
    this.cellWidth = widths;
    this.cellValue = new Float64Array(capacity);
    this.cellX = new Float64Array(capacity);
    this.cellY = new Float64Array(capacity);
  }
}

/**
 * The many-body force over nodes with positions and velocities, for the simulation to call with
 * alpha on each tick after `initialize`. Charge −30 until `strength` says otherwise.
 */
export function manyBodyForce<Node extends MovingNode>(): ManyBodyForce<Node> {
  let nodes: Node[] = [];
  let random: () => number = Math.random;
  let strength = -30;
  const tree = new FlatQuadtree();
  let xs = new Float64Array(0);
  let ys = new Float64Array(0);
  let vxs = new Float64Array(0);
  let vys = new Float64Array(0);
  // The charge of each leaf, by its first point.
  let leafValue = new Float64Array(0);
  // The descent of `apply`: slots to visit and the width of the square each stands for.
  let stackSlot = new Int32Array(0);
  let stackWidth = new Float64Array(0);

  const slotValue = (slot: number) => (slot >= 0 ? tree.cellValue[slot] : leafValue[pointOfLeaf(slot)]);
  const slotX = (slot: number) => (slot >= 0 ? tree.cellX[slot] : xs[pointOfLeaf(slot)]);
  const slotY = (slot: number) => (slot >= 0 ? tree.cellY[slot] : ys[pointOfLeaf(slot)]);

  // Each cell's charge and its centre weighted by the children's charges, children before their
  // parents: a child cell is always made after its parent, so the cells are gone through backwards.
  function accumulate(): void {
    const { children, nextPoint } = tree;
    for (let cell = tree.cellCount - 1; cell >= 0; cell--) {
      let value = 0;
      let weight = 0;
      let x = 0;
      let y = 0;
      for (let quadrant = 0; quadrant < 4; quadrant++) {
        const child = children[4 * cell + quadrant];
        if (child === EMPTY) continue;
        if (child < EMPTY) chargeLeaf(pointOfLeaf(child), nextPoint);
        const childValue = slotValue(child);
        const c = Math.abs(childValue);
        if (!c) continue;
        value += childValue;
        weight += c;
        x += c * (slotX(child) || 0);
        y += c * (slotY(child) || 0);
      }
      tree.cellValue[cell] = value;
      tree.cellX[cell] = x / weight;
      tree.cellY[cell] = y / weight;
    }
    if (tree.root < EMPTY) chargeLeaf(pointOfLeaf(tree.root), nextPoint);
  }

  function chargeLeaf(first: number, nextPoint: Int32Array): void {
    let value = 0;
    for (let point = first; point !== EMPTY; point = nextPoint[point]) value += strength;
    leafValue[first] = value;
  }

  // The velocity change of `node` from every slot, nearest cells opened and far ones taken whole,
  // in the library's order (children 0 to 3, depth first), which also fixes the order of jitters.
  function apply(node: number, alpha: number): void {
    const { children, nextPoint } = tree;
    const nodeX = xs[node];
    const nodeY = ys[node];
    let vx = vxs[node];
    let vy = vys[node];
    let depth = 0;
    stackSlot[0] = tree.root;
    stackWidth[0] = tree.width;
    depth = 1;
    while (depth > 0) {
      depth--;
      const slot = stackSlot[depth];
      const width = stackWidth[depth];
      const value = slotValue(slot);
      if (!value) continue;
      let x = slotX(slot) - nodeX;
      let y = slotY(slot) - nodeY;
      let l = x * x + y * y;
      if ((width * width) / THETA_SQUARED < l) {
        if (x === 0) (x = jiggle(random)), (l += x * x);
        if (y === 0) (y = jiggle(random)), (l += y * y);
        if (l < DISTANCE_MIN_SQUARED) l = Math.sqrt(DISTANCE_MIN_SQUARED * l);
        vx += (x * value * alpha) / l;
        vy += (y * value * alpha) / l;
        continue;
      }
      if (slot >= 0) {
        const half = width / 2;
        for (let quadrant = 3; quadrant >= 0; quadrant--) {
          const child = children[4 * slot + quadrant];
          if (child === EMPTY) continue;
          stackSlot[depth] = child;
          stackWidth[depth] = half;
          depth++;
        }
        continue;
      }
      const first = pointOfLeaf(slot);
      if (first !== node || nextPoint[first] !== EMPTY) {
        if (x === 0) (x = jiggle(random)), (l += x * x);
        if (y === 0) (y = jiggle(random)), (l += y * y);
        if (l < DISTANCE_MIN_SQUARED) l = Math.sqrt(DISTANCE_MIN_SQUARED * l);
      }
      for (let point = first; point !== EMPTY; point = nextPoint[point]) {
        if (point === node) continue;
        const w = (strength * alpha) / l;
        vx += x * w;
        vy += y * w;
      }
    }
    vxs[node] = vx;
    vys[node] = vy;
  }

  const force = ((alpha: number) => {
    const count = nodes.length;
    for (let index = 0; index < count; index++) {
      const node = nodes[index];
      xs[index] = node.x ?? Number.NaN;
      ys[index] = node.y ?? Number.NaN;
      vxs[index] = node.vx ?? 0;
      vys[index] = node.vy ?? 0;
    }
    tree.build(xs, ys, count);
    accumulate();
    // Each cell adds at most four slots to the descent, and a path is at most its depth long.
    const stackSize = 4 * (tree.cellCount + 1);
    if (stackSlot.length < stackSize) {
      stackSlot = new Int32Array(stackSize);
      stackWidth = new Float64Array(stackSize);
    }
    if (tree.root !== EMPTY) for (let index = 0; index < count; index++) apply(index, alpha);
    for (let index = 0; index < count; index++) {
      nodes[index].vx = vxs[index];
      nodes[index].vy = vys[index];
    }
  }) as ManyBodyForce<Node>;

  force.initialize = (initial: Node[], source?: () => number) => {
    nodes = initial;
    random = source ?? Math.random;
    xs = new Float64Array(initial.length);
    ys = new Float64Array(initial.length);
    vxs = new Float64Array(initial.length);
    vys = new Float64Array(initial.length);
    leafValue = new Float64Array(initial.length);
  };
  force.strength = (value: number) => {
    strength = value;
    return force;
  };
  return force;
}
