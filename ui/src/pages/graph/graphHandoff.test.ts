// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { GraphLink, GraphNode } from "./graphData";
import { handoffSteps, joinLinkSteps, type JoinedLink } from "./graphHandoff";

const node = (id: string): GraphNode => ({ id, label: id, kind: "note", degree: 1, orphan: false });
const link = (source: string, target: string): GraphLink => ({ source, target, kind: "wiki", weight: 1 });
const numbers = (count: number) => Array.from({ length: count }, (_, index) => index);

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
  it("keeps the joined links, then starts the layout on the whole graph, then hands it to the library, each after a stop", () => {
    const nodes = [node("a"), node("b")];
    const links = [link("a", "b"), link("b", "gone")];
    const calls: string[] = [];
    let kept: JoinedLink<GraphNode>[] = [];
    const steps = handoffSteps(nodes, links, {
      keepLinks: (joined) => {
        kept = joined;
        calls.push(`keep ${joined.length}`);
      },
      startLayout: (laidOut, joined) => calls.push(`layout ${laidOut === nodes} ${joined === kept}`),
      handToLibrary: (drawn, joined) => calls.push(`library ${drawn === nodes} ${joined === kept}`),
    });
    // Every call is in a step of its own: stopping between two lets the page draw and answer.
    const callsAtStops: number[] = [];
    for (let step = steps.next(); !step.done; step = steps.next()) callsAtStops.push(calls.length);
    expect(calls).toEqual(["keep 1", "layout true true", "library true true"]);
    expect(callsAtStops).toEqual([1, 2]);
  });
});
