// @vitest-environment node
import { describe, expect, it } from "vitest";
import { collideForce, radialForce, type SimulationNode } from "./forces";

const node = (id: string, x: number, y: number, extra: Partial<SimulationNode> = {}): SimulationNode => ({
  id,
  label: id,
  kind: "note",
  degree: 0,
  orphan: true,
  x,
  y,
  vx: 0,
  vy: 0,
  ...extra,
});

describe("radialForce", () => {
  it("pulls a node towards its ring: inwards from outside, outwards from inside", () => {
    // One node: ring base = link distance 40 × √1, so the ring of ratio 0.5 has radius 20.
    const outside = node("a", 100, 0, { layoutRatio: 0.5 });
    const force = radialForce(0.5, 40);
    force.initialize([outside]);
    force(1);
    expect(outside.vx).toBeCloseTo(((20 - 100) / 100) * 0.3 * 100);
    expect(outside.vy).toBe(0);

    const inside = node("b", 0, 10, { layoutRatio: 0.5 });
    force.initialize([inside]);
    force(0.5);
    expect(inside.vy).toBeCloseTo(((20 - 10) / 10) * 0.3 * 0.5 * 10);
  });

  it("leaves nodes at the origin and nodes without a ring alone", () => {
    const centre = node("a", 0, 0, { layoutRatio: 0.5 });
    const free = node("b", 50, 50);
    const force = radialForce(1, 0);
    force.initialize([centre, free]);
    force(1);
    expect([centre.vx, centre.vy, free.vx, free.vy]).toEqual([0, 0, 0, 0]);
  });
});

describe("collideForce", () => {
  const radius = () => 3;

  it("pushes overlapping nodes apart along the line between them", () => {
    const a = node("a", 0, 0);
    const b = node("b", 4, 0);
    const force = collideForce(radius);
    force.initialize([a, b]);
    force(1);
    // Radii 3 + 2 each: sum 10, distance 4, push (10 − 4) / 4 × 0.3 along (4, 0).
    expect(a.vx).toBeCloseTo(-1.8);
    expect(b.vx).toBeCloseTo(1.8);
    expect(a.vy).toBe(0);
  });

  it("separates nodes on the same spot and ignores nodes that do not touch", () => {
    const a = node("a", 7, 7);
    const b = node("b", 7, 7);
    const far = node("c", 500, 500);
    const force = collideForce(radius);
    force.initialize([a, b, far]);
    force(1);
    expect(a.vx).toBeLessThan(0);
    expect(b.vx).toBeGreaterThan(0);
    expect([far.vx, far.vy]).toEqual([0, 0]);
  });

  it("finds overlaps across cell borders and treats a missing position as the origin", () => {
    const a = node("a", -1, 0);
    const b = node("b", 1, 0);
    const lost = node("c", Number.NaN, 0);
    const force = collideForce(() => Number.NaN);
    force.initialize([a, b, lost]);
    force(1);
    expect(a.vx).toBeLessThan(0);
    expect(b.vx).toBeGreaterThan(0);
    expect(Number.isFinite(lost.vx)).toBe(true);
  });
});
