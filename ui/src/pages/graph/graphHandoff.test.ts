// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { GraphLink, GraphNode } from "./graphData";
import { handoffSteps, joinLinkSteps, libraryParts, LIBRARY_PART, type JoinedLink } from "./graphHandoff";

const node = (id: string): GraphNode => ({ id, label: id, kind: "note", degree: 1, orphan: false });
const link = (source: string, target: string): GraphLink => ({ source, target, kind: "wiki", weight: 1 });
const numbers = (count: number) => Array.from({ length: count }, (_, index) => index);

describe("libraryParts", () => {
  // Nodes, links, part size: the sizes of each part's nodes and links.
  it.each<[number, number, number, [number, number][]]>([
    [0, 0, 4, [[0, 0]]],
    [3, 0, 4, [[3, 0]]],
    [4, 0, 4, [[4, 0]]],
    [5, 0, 4, [[4, 0], [5, 0]]],
    [3, 6, 4, [[3, 1], [3, 5], [3, 6]]],
    [9, 3, 4, [[4, 0], [8, 0], [9, 3]]],
    [2, 6, 4, [[2, 2], [2, 6]]],
  ])("hands %i nodes and %i links, %i objects a part, as growing parts ending with the whole", (nodeCount, linkCount, part, sizes) => {
    const nodes = numbers(nodeCount);
    const links = numbers(linkCount);
    const parts = [...libraryParts(nodes, links, part)];
    expect(parts.map((each) => [each.nodes.length, each.links.length])).toEqual(sizes);
    // Each part is where the graph starts: the library keeps the objects it was given before.
    for (const each of parts) {
      expect(each.nodes).toEqual(nodes.slice(0, each.nodes.length));
      expect(each.links).toEqual(links.slice(0, each.links.length));
    }
    expect(parts.at(-1)).toEqual({ nodes, links });
  });
});

describe("joinLinkSteps", () => {
  it("joins each link to its ends' nodes, leaves out a link with an end not shown, and stops along many links", () => {
    const nodes = [node("a"), node("b")];
    const links = [...numbers(5000).map(() => link("a", "b")), link("b", "gone"), link("b", "a")];
    const steps = joinLinkSteps(nodes, links);
    let step = steps.next();
    let stops = 0;
    for (; !step.done; step = steps.next()) stops++;
    const joined = step.value;
    expect(stops).toBeGreaterThan(1);
    expect(joined).toHaveLength(5001);
    expect([joined[0].source, joined[0].target, joined[5000].source, joined[5000].target]).toEqual([nodes[0], nodes[1], nodes[1], nodes[0]]);
    expect(joined[0]).toMatchObject({ kind: "wiki", weight: 1 });
  });
});

describe("handoffSteps", () => {
  it("keeps the joined links, then starts the layout on the whole graph, then hands the library its parts, each after a stop", () => {
    const nodes = numbers(LIBRARY_PART + 1).map((index) => node(`n${index}`));
    const links = [link("n0", "n1"), link("n1", "gone")];
    const calls: string[] = [];
    let kept: JoinedLink<GraphNode>[] = [];
    const steps = handoffSteps(nodes, links, {
      keepLinks: (joined) => {
        kept = joined;
        calls.push(`keep ${joined.length}`);
      },
      startLayout: (laidOut, joined) => calls.push(`layout ${laidOut.length} ${joined === kept}`),
      handToLibrary: (part) => calls.push(`library ${part.nodes.length} ${part.links.length}`),
    });
    // Every call is in a step of its own: stopping between two lets the page draw and answer.
    const callsAtStops: number[] = [];
    for (let step = steps.next(); !step.done; step = steps.next()) callsAtStops.push(calls.length);
    expect(calls).toEqual(["keep 1", `layout ${LIBRARY_PART + 1} true`, `library ${LIBRARY_PART} 0`, `library ${LIBRARY_PART + 1} 1`]);
    expect(callsAtStops).toEqual([1, 2, 3]);
  });

});
