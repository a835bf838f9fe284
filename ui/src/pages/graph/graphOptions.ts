// The graph page's options: what the filters keep, how the graph looks, the forces of the
// simulation and where the settings window sits. Stored options are clamped into their ranges on
// every load, so a hand-edited or older entry can never push the simulation out of bounds.

export interface GraphFilter {
  note: boolean;
  tag: boolean;
  attachment: boolean;
  external: boolean;
  broken: boolean;
  orphans: boolean;
  keyword: string;
}

export interface GraphAppearance {
  labelZoomThreshold: number;
  nodeSizeBase: number;
  nodeSizeScale: number;
  linkWidthScale: number;
  highlightNeighbors: boolean;
  arrows: boolean;
}

export interface GraphForces {
  gravity: number;
  repulsion: number;
  linkDistance: number;
  linkStrength: number;
}

export interface WindowAnchor {
  right: number;
  top: number;
}

export type GraphSection = "filter" | "colorGroups" | "appearance" | "forces";

export interface GraphWindow {
  visible: boolean;
  anchor: WindowAnchor | null;
  sections: Record<GraphSection, boolean>;
}

export interface GraphOptions {
  filter: GraphFilter;
  appearance: GraphAppearance;
  forces: GraphForces;
  window: GraphWindow;
}

export interface OptionRange {
  min: number;
  max: number;
}

type NumericKeys<T> = { [K in keyof T]: T[K] extends number ? K : never }[keyof T];

export const APPEARANCE_RANGES: Record<NumericKeys<GraphAppearance>, OptionRange> = {
  labelZoomThreshold: { min: 0.2, max: 6 },
  nodeSizeBase: { min: 0.5, max: 8 },
  nodeSizeScale: { min: 0, max: 4 },
  linkWidthScale: { min: 0.2, max: 4 },
};

export const FORCE_RANGES: Record<keyof GraphForces, OptionRange> = {
  gravity: { min: 0, max: 1 },
  repulsion: { min: 0, max: 1000 },
  linkDistance: { min: 5, max: 400 },
  linkStrength: { min: 0, max: 1 },
};

export const defaultGraphOptions = (): GraphOptions => ({
  filter: { note: true, tag: true, attachment: true, external: true, broken: true, orphans: false, keyword: "" },
  appearance: {
    labelZoomThreshold: 1.2,
    nodeSizeBase: 2,
    nodeSizeScale: 0.8,
    linkWidthScale: 1,
    highlightNeighbors: true,
    arrows: false,
  },
  forces: { gravity: 0.5, repulsion: 120, linkDistance: 40, linkStrength: 0.4 },
  window: { visible: true, anchor: null, sections: { filter: true, colorGroups: true, appearance: true, forces: true } },
});

/** The value inside the range; anything that is not a finite number becomes the minimum. */
export function clampOption(value: unknown, range: OptionRange): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return range.min;
  return Math.min(range.max, Math.max(range.min, value));
}

function clampAll<T extends object>(values: T, ranges: Partial<Record<keyof T, OptionRange>>): T {
  const clamped = { ...values };
  for (const key of Object.keys(ranges) as Array<keyof T>) {
    clamped[key] = clampOption(values[key], ranges[key] as OptionRange) as T[keyof T];
  }
  return clamped;
}

/** Clamps every number of the appearance and forces and coerces the two switches to booleans. */
export function normalizeGraphOptions(options: Pick<GraphOptions, "appearance" | "forces">) {
  const appearance = clampAll(options.appearance, APPEARANCE_RANGES);
  appearance.highlightNeighbors = Boolean(appearance.highlightNeighbors);
  appearance.arrows = Boolean(appearance.arrows);
  return { appearance, forces: clampAll(options.forces, FORCE_RANGES) };
}

/** The version the options are stored with; older entries go through `migrateGraphOptions`. */
export const GRAPH_OPTIONS_VERSION = 2;

const objectOf = (value: unknown): Record<string, unknown> =>
  value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};

/**
 * Brings a stored entry of an older version up to date. Before version 2 the gravity worked on
 * another scale, so it is reset to the default; everything else is kept.
 */
export function migrateGraphOptions(stored: unknown, version: number): unknown {
  if (version >= GRAPH_OPTIONS_VERSION) return stored;
  const options = objectOf(stored);
  return { ...options, forces: { ...objectOf(options.forces), gravity: defaultGraphOptions().forces.gravity } };
}

/**
 * Lays a stored entry over the current options group by group, then clamps the result. Fields
 * the entry lacks keep their current values.
 */
export function mergeGraphOptions(stored: unknown, current: GraphOptions): GraphOptions {
  const entry = objectOf(stored);
  const window = objectOf(entry.window);
  const merged = {
    filter: { ...current.filter, ...objectOf(entry.filter) } as GraphFilter,
    appearance: { ...current.appearance, ...objectOf(entry.appearance) } as GraphAppearance,
    forces: { ...current.forces, ...objectOf(entry.forces) } as GraphForces,
    window: {
      ...current.window,
      ...window,
      sections: { ...current.window.sections, ...objectOf(window.sections) },
    } as GraphWindow,
  };
  return { ...merged, ...normalizeGraphOptions(merged) };
}
