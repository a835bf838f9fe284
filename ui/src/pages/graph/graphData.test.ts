// @vitest-environment node
import { describe, expect, it } from "vitest";
import { normalizeVaultAnalysis, type VaultAnalysis } from "../../lib/commands/vaultAnalysis";
import { buildGraphData, buildGraphDataInSlices, filterGraphData, initialLayout, type GraphData } from "./graphData";
import { defaultGraphOptions, type GraphFilter } from "./graphOptions";

const note = (path: string, extra: Record<string, unknown> = {}) => ({ path, name: path.split("/").pop(), title: "", tags: [], ...extra });
const edge = (source: string, target: string, resolved: string | null, kind = "WIKI") => ({ source, raw: `[[${target}]]`, target, kind, line: 1, resolved });

// A small vault: alpha links to beta (wiki) and to a missing note, beta links back (Markdown),
// gamma has only a tag, delta has nothing.
const vault: VaultAnalysis = normalizeVaultAnalysis({
  root: "/vault/",
  files: [
    note("notes/alpha.md", { title: "Beta title" }),
    note("notes/beta.md"),
    note("gamma.md", { tags: ["idea"] }),
    note("delta.md"),
  ],
  graph: {
    edges: [
      edge("notes/alpha.md", "beta", "notes/beta.md"),
      edge("notes/alpha.md", "missing", null),
      edge("notes/beta.md", "alpha", "notes/alpha.md", "MARKDOWN"),
    ],
  },
});

const ids = (data: GraphData) => data.nodes.map((node) => node.id).sort();
const withFilter = (filter: Partial<GraphFilter>) => ({ ...defaultGraphOptions().filter, ...filter });

describe("buildGraphData", () => {
  const data = buildGraphData(vault);
  const byId = new Map(data.nodes.map((node) => [node.id, node]));

  it("makes note, tag and broken nodes with the links between them", () => {
    expect(ids(data)).toEqual(["#idea", "delta.md", "gamma.md", "missing", "notes/alpha.md", "notes/beta.md"]);
    expect(data.links.map((link) => [link.source, link.target, link.kind, link.weight])).toEqual([
      ["gamma.md", "#idea", "tag", 0.6],
      ["notes/alpha.md", "notes/beta.md", "wiki", 1],
      ["notes/alpha.md", "missing", "broken", 1],
      ["notes/beta.md", "notes/alpha.md", "markdown", 1],
    ]);
    expect(byId.get("missing")).toMatchObject({ kind: "broken", label: "missing" });
  });

  it("labels notes by title, else name, and joins their path to the root without doubling the slash", () => {
    expect(byId.get("notes/alpha.md")).toMatchObject({ label: "Beta title", path: "/vault/notes/alpha.md" });
    expect(byId.get("notes/beta.md")).toMatchObject({ label: "beta.md", path: "/vault/notes/beta.md" });
  });

  it("counts degrees from the links: a note with only tags is no orphan", () => {
    expect(byId.get("gamma.md")).toMatchObject({ degree: 1, orphan: false });
    expect(byId.get("notes/alpha.md")?.degree).toBe(3);
    expect(byId.get("delta.md")).toMatchObject({ degree: 0, orphan: true });
  });

  it("adds a node for a resolved target that is not among the files, and counts a self-link twice", () => {
    const extra = buildGraphData(
      normalizeVaultAnalysis({ root: "", files: [note("a.md")], graph: { edges: [edge("a.md", "sub/b", "sub/b.md"), edge("a.md", "a", "a.md")] } }),
    );
    expect(extra.nodes.find((node) => node.id === "sub/b.md")).toMatchObject({ kind: "note", label: "b.md", path: "/sub/b.md" });
    expect(extra.nodes.find((node) => node.id === "a.md")?.degree).toBe(3);
  });
});

describe("buildGraphDataInSlices", () => {
  // Enough notes, tags and links for the building to stop many times on its way.
  const large: VaultAnalysis = normalizeVaultAnalysis({
    root: "/vault",
    files: Array.from({ length: 900 }, (_, index) => note(`n${index}.md`, { tags: [`t${index % 7}`] })),
    graph: { edges: Array.from({ length: 900 }, (_, index) => edge(`n${index}.md`, `n${(index * 13) % 950}`, index % 19 === 0 ? null : `n${(index * 13) % 900}.md`)) },
  });

  it("builds and lays out the same graph as in one piece", async () => {
    const sliced = await buildGraphDataInSlices(large, () => false);
    expect(sliced).toEqual(initialLayout(buildGraphData(large)));
  });

  it("does nothing once cancelled: the first slice runs after the call has returned", async () => {
    let cancelled = false;
    const building = buildGraphDataInSlices(large, () => cancelled);
    cancelled = true;
    expect(await building).toBeNull();
  });
});

describe("filterGraphData", () => {
  const data = buildGraphData(vault);

  it.each([
    ["the defaults hide orphans", {}, ["#idea", "gamma.md", "missing", "notes/alpha.md", "notes/beta.md"]],
    ["orphans on shows them", { orphans: true }, ["#idea", "delta.md", "gamma.md", "missing", "notes/alpha.md", "notes/beta.md"]],
    ["created notes only hides broken nodes", { broken: false }, ["#idea", "gamma.md", "notes/alpha.md", "notes/beta.md"]],
    ["tags off hides tag nodes but not the tagged note", { tag: false }, ["gamma.md", "missing", "notes/alpha.md", "notes/beta.md"]],
    ["a keyword matches the id", { keyword: " ALPHA " }, ["notes/alpha.md"]],
    ["a keyword matches the label", { keyword: "beta title" }, ["notes/alpha.md"]],
    ["a keyword matches tag labels", { keyword: "#id" }, ["#idea"]],
  ])("%s", (_name, filter, expected) => {
    expect(ids(filterGraphData(data, withFilter(filter)))).toEqual(expected);
  });

  it("drops the links of hidden nodes and keeps the node objects", () => {
    const shown = filterGraphData(data, withFilter({ broken: false }));
    expect(shown.links.some((link) => link.target === "missing")).toBe(false);
    expect(shown.links).toHaveLength(3);
    expect(shown.nodes[0]).toBe(data.nodes.find((node) => node.id === shown.nodes[0].id));
  });
});

describe("initialLayout", () => {
  it("puts the best connected node innermost on the spiral and keeps given positions", () => {
    const data = buildGraphData(vault);
    data.nodes.find((node) => node.id === "delta.md")!.x = 5;
    data.nodes.find((node) => node.id === "delta.md")!.y = 6;
    initialLayout(data);
    const radius = 40 * Math.sqrt(data.nodes.length);
    const alpha = data.nodes.find((node) => node.id === "notes/alpha.md")!;
    expect(alpha.layoutRatio).toBeCloseTo(Math.sqrt(0.04 + 0.96 * 0.5 / 6));
    expect(alpha.x).toBeCloseTo(radius * alpha.layoutRatio!);
    expect(alpha.y).toBeCloseTo(0);
    for (const node of data.nodes) expect(node.layoutRatio).toBeLessThanOrEqual(1);
    expect(data.nodes.find((node) => node.id === "delta.md")).toMatchObject({ x: 5, y: 6 });
  });

  it("orders equal degrees by id, so the layout does not depend on file order", () => {
    const make = (order: string[]) =>
      initialLayout(buildGraphData(normalizeVaultAnalysis({ root: "", files: order.map((path) => note(path)), graph: {} })));
    const forward = make(["b.md", "a.md", "c.md"]);
    const backward = make(["c.md", "a.md", "b.md"]);
    const place = (data: GraphData) => Object.fromEntries(data.nodes.map((node) => [node.id, [node.x, node.y]]));
    expect(place(forward)).toEqual(place(backward));
  });
});
