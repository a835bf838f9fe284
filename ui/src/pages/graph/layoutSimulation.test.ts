// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { GraphLink, GraphNode } from "./graphData";
import { defaultGraphOptions } from "./graphOptions";
import { joinLinks } from "./graphHandoff";
import { layoutDataOf } from "./layoutClient";
import { LayoutSimulation } from "./layoutSimulation";

const node = (id: string, x?: number, y?: number): GraphNode => ({ id, label: id, kind: "note", degree: 1, orphan: false, x, y, layoutRatio: 0.5 });
const link = (source: string, target: string): GraphLink => ({ source, target, kind: "wiki", weight: 1 });
const { forces } = defaultGraphOptions();

function simulationOf(nodes: GraphNode[], links: GraphLink[], radii: Float32Array | null = null) {
  return new LayoutSimulation(layoutDataOf(nodes, joinLinks(nodes, links), radii, forces));
}

const pairs = (positions: Float32Array) => Array.from({ length: positions.length / 2 }, (_, index) => [positions[2 * index], positions[2 * index + 1]]);

describe("the layout's data", () => {
  it("joins links to the shown nodes by id and leaves out links with an end not shown", () => {
    const nodes = [node("a", 1, 2), node("b")];
    const joined = joinLinks(nodes, [link("b", "a"), link("a", "gone")]);
    expect(joined.map((each) => [each.source, each.target])).toEqual([[nodes[1], nodes[0]]]);
    const data = layoutDataOf(nodes, joined, null, forces);
    expect(Array.from(data.links)).toEqual([1, 0]);
    expect(Array.from(data.positions)).toEqual([1, 2, Number.NaN, Number.NaN]);
  });
});

describe("LayoutSimulation", () => {
  it("places nodes without a position and moves every node on a tick", () => {
    const simulation = simulationOf([node("a", 100, 0), node("b")], [link("a", "b")]);
    const before = pairs(simulation.positions());
    expect(before[1].every(Number.isFinite)).toBe(true);
    simulation.tick();
    const after = pairs(simulation.positions());
    expect(after[0]).not.toEqual(before[0]);
    expect(after[1]).not.toEqual(before[1]);
  });

  it("pulls linked nodes together and holds a dragged node where it is pinned until released", () => {
    const simulation = simulationOf([node("a", -400, 0), node("b", 400, 0)], [link("a", "b")]);
    simulation.pin(0, -400, 0, true);
    for (let tick = 0; tick < 20; tick++) simulation.tick();
    const [pinned, free] = pairs(simulation.positions());
    expect(pinned).toEqual([-400, 0]);
    expect(free[0]).toBeLessThan(400);
    simulation.pin(0, null, null, false);
    simulation.tick();
    expect(pairs(simulation.positions())[0][0]).toBeGreaterThan(-400);
  });

  it("pushes overlapping nodes apart only while it has collision radii", () => {
    const spread = (radii: Float32Array | null) => {
      const simulation = simulationOf([node("a", 0, 0), node("b", 1, 0)], [], radii);
      simulation.setForces({ ...forces, repulsion: 0, gravity: 0 });
      simulation.tick();
      const [a, b] = pairs(simulation.positions());
      return b[0] - a[0];
    };
    expect(spread(Float32Array.of(20, 20))).toBeGreaterThan(spread(null));
  });
});
