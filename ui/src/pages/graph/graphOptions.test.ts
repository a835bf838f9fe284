import { beforeEach, describe, expect, it, vi } from "vitest";
import { clampOption, defaultGraphOptions, FORCE_RANGES } from "./graphOptions";

// Each test imports the store afresh, so it reads local storage at creation as on a page load.
async function loadStore(stored?: { state: unknown; version: number }) {
  localStorage.clear();
  if (stored) localStorage.setItem("brenlo:graph-options", JSON.stringify(stored));
  vi.resetModules();
  const { useGraphOptionsStore } = await import("./graphOptionsStore");
  return useGraphOptionsStore;
}

describe("stored graph options", () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ["a version 1 gravity is reset", 1, { forces: { gravity: 0.9 } }, (o: Options) => o.forces.gravity, 0.5],
    ["a version 2 gravity is kept", 2, { forces: { gravity: 0.9 } }, (o: Options) => o.forces.gravity, 0.9],
    ["a version 1 entry keeps its other forces", 1, { forces: { gravity: 0.9, repulsion: 300 } }, (o: Options) => o.forces.repulsion, 300],
    ["a link distance above the range is clamped", 2, { forces: { linkDistance: 1000 } }, (o: Options) => o.forces.linkDistance, 400],
    ["a node size that is no number becomes the minimum", 2, { appearance: { nodeSizeBase: "big" } }, (o: Options) => o.appearance.nodeSizeBase, 0.5],
    ["a null repulsion becomes the minimum", 2, { forces: { repulsion: null } }, (o: Options) => o.forces.repulsion, 0],
    ["a switch stored as a number becomes a boolean", 2, { appearance: { arrows: 1 } }, (o: Options) => o.appearance.arrows, true],
    ["a missing field keeps its default", 2, { filter: { tag: false } }, (o: Options) => o.filter.orphans, false],
    ["a stored filter field is used", 2, { filter: { tag: false } }, (o: Options) => o.filter.tag, false],
    ["sections merge one by one", 2, { window: { sections: { forces: false } } }, (o: Options) => o.window.sections, { filter: true, colorGroups: true, appearance: true, forces: false }],
  ])("%s", async (_name, version, state, read, expected) => {
    const store = await loadStore({ state, version });
    expect(read(store.getState())).toEqual(expected);
  });

  it("a stored entry that is no object leaves the defaults", async () => {
    const store = await loadStore({ state: "broken", version: 2 });
    const { filter, appearance, forces, window } = store.getState();
    expect({ filter, appearance, forces, window }).toEqual(defaultGraphOptions());
  });

  it("keeps the option groups across a restart, without the actions", async () => {
    const store = await loadStore();
    store.getState().setForces({ gravity: 0.8 });
    store.getState().setFilter({ orphans: true, keyword: "alpha" });
    store.getState().toggleSection("appearance");
    const raw = JSON.parse(localStorage.getItem("brenlo:graph-options") ?? "null");
    expect(raw.version).toBe(2);
    expect(Object.keys(raw.state).sort()).toEqual(["appearance", "filter", "forces", "window"]);

    vi.resetModules();
    const { useGraphOptionsStore: reloaded } = await import("./graphOptionsStore");
    expect(reloaded.getState().forces.gravity).toBe(0.8);
    expect(reloaded.getState().filter.keyword).toBe("alpha");
    expect(reloaded.getState().window.sections.appearance).toBe(false);
  });

  it("clamps values set from the settings window", async () => {
    const store = await loadStore();
    store.getState().setForces({ repulsion: 5000, linkStrength: -1 });
    store.getState().setAppearance({ linkWidthScale: Number.NaN });
    expect(store.getState().forces).toMatchObject({ repulsion: 1000, linkStrength: 0 });
    expect(store.getState().appearance.linkWidthScale).toBe(0.2);
  });
});

describe("clampOption", () => {
  it.each([
    [0.5, 0.5],
    [-3, 0],
    [7, 1],
    [Number.POSITIVE_INFINITY, 0],
    ["0.7", 0],
    [undefined, 0],
  ])("%s in the gravity range gives %s", (value, expected) => {
    expect(clampOption(value, FORCE_RANGES.gravity)).toBe(expected);
  });
});

type Options = ReturnType<typeof defaultGraphOptions>;
