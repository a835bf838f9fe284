// @vitest-environment node
import { forceLink, forceManyBody, forceSimulation, type SimulationNodeDatum } from "d3-force-3d";
import { describe, expect, it } from "vitest";
import { manyBodyForce } from "./manyBody";

type Node = SimulationNodeDatum & { x?: number; y?: number };

// A fixed-seed graph: `count` nodes, from `spread` wide apart down to all on a few points, each
// linked to two others.
function graphOf(count: number, spread: number, distinctPoints = count) {
  let seed = 7;
  const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const points = Array.from({ length: distinctPoints }, () => [(random() - 0.5) * spread, (random() - 0.3) * spread]);
  const nodes = Array.from({ length: count }, (_, index) => ({ x: points[index % distinctPoints][0], y: points[index % distinctPoints][1] }));
  const links = nodes.flatMap((_, index) => [0, 1].map(() => ({ source: index, target: Math.floor(random() * count) })));
  return { nodes, links };
}

// The positions after `ticks` ticks of a simulation with links and the given charge force.
function settle(charge: "ours" | "library", graph: ReturnType<typeof graphOf>, strength: number, ticks: number) {
  const nodes: Node[] = graph.nodes.map((node) => ({ ...node }));
  const force = charge === "ours" ? manyBodyForce<Node>().strength(strength) : forceManyBody<Node>().strength(strength);
  const simulation = forceSimulation<Node>(nodes)
    .stop()
    .force("link", forceLink<Node>(graph.links.map((link) => ({ ...link }))))
    .force("charge", force);
  simulation.tick(ticks);
  return nodes.flatMap((node) => [node.x ?? Number.NaN, node.y ?? Number.NaN]);
}

describe("manyBodyForce", () => {
  it.each([
    { name: "a large spread-out graph", graph: graphOf(800, 3000), strength: -30 },
    { name: "a small graph near the origin, with a fractional charge", graph: graphOf(40, 3), strength: -12.5 },
    { name: "nodes stacked on a few points", graph: graphOf(60, 100, 4), strength: -30 },
    { name: "every node on one point", graph: graphOf(10, 100, 1), strength: -30 },
    { name: "an attracting charge", graph: graphOf(300, 500), strength: 20 },
    { name: "a single node", graph: graphOf(1, 100), strength: -30 },
  ])("moves the nodes of $name as the library's many-body force does", ({ graph, strength }) => {
    const ours = settle("ours", graph, strength, 40);
    const library = settle("library", graph, strength, 40);
    const scale = Math.max(1, ...library.map(Math.abs));
    ours.forEach((value, index) => expect(Math.abs(value - library[index])).toBeLessThan(1e-9 * scale));
  });
});
