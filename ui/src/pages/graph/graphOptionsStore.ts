// The graph page's options, kept in local storage across restarts (only the option groups; the
// actions are not stored).
import { create } from "zustand";
import { createJSONStorage, persist } from "zustand/middleware";
import {
  defaultGraphOptions,
  GRAPH_OPTIONS_VERSION,
  mergeGraphOptions,
  migrateGraphOptions,
  normalizeGraphOptions,
  type GraphAppearance,
  type GraphFilter,
  type GraphForces,
  type GraphOptions,
  type GraphSection,
  type GraphWindow,
} from "./graphOptions";

export const GRAPH_OPTIONS_KEY = "brenlo:graph-options";

export interface GraphOptionsActions {
  setFilter(filter: Partial<GraphFilter>): void;
  /** Appearance and forces are clamped into their ranges. */
  setAppearance(appearance: Partial<GraphAppearance>): void;
  setForces(forces: Partial<GraphForces>): void;
  setWindow(window: Partial<GraphWindow>): void;
  toggleSection(section: GraphSection): void;
  reset(): void;
}

const storedGroups = ({ filter, appearance, forces, window }: GraphOptions): GraphOptions => ({ filter, appearance, forces, window });

type GraphOptionsStore = GraphOptions & GraphOptionsActions;

export const useGraphOptionsStore = create<GraphOptionsStore>()(
  persist<GraphOptionsStore, [], [], GraphOptions>(
    (set, get) => ({
      ...defaultGraphOptions(),
      setFilter: (filter) => set({ filter: { ...get().filter, ...filter } }),
      setAppearance: (appearance) =>
        set(normalizeGraphOptions({ appearance: { ...get().appearance, ...appearance }, forces: get().forces })),
      setForces: (forces) =>
        set(normalizeGraphOptions({ appearance: get().appearance, forces: { ...get().forces, ...forces } })),
      setWindow: (window) => set({ window: { ...get().window, ...window } }),
      toggleSection: (section) => {
        const { window } = get();
        set({ window: { ...window, sections: { ...window.sections, [section]: !window.sections[section] } } });
      },
      reset: () => set(defaultGraphOptions()),
    }),
    {
      name: GRAPH_OPTIONS_KEY,
      version: GRAPH_OPTIONS_VERSION,
      storage: createJSONStorage(() => localStorage),
      partialize: storedGroups,
      migrate: (stored, version) => migrateGraphOptions(stored, version) as GraphOptions,
      merge: (stored, current) => ({ ...current, ...mergeGraphOptions(stored, current) }),
    },
  ),
);
