// Panel flags of the frame and the open settings category, kept across restarts.
import { create } from "zustand";
import { persisted } from "../common/persisted";

interface LayoutFlags {
  sidePanelCollapsed: boolean;
  outlineCollapsed: boolean;
  outlineLocalExpanded: boolean;
  activeSettingCategory: string;
}

interface LayoutState extends LayoutFlags {
  toggleSidePanel(): void;
  setOutlineLocalExpanded(expanded: boolean): void;
  /** The right panel's toggle: on the documents route it collapses the outline, elsewhere it expands it locally. */
  toggleOutlineFor(onDocumentsRoute: boolean): void;
  setActiveSettingCategory(key: string): void;
  resetLayout(): void;
}

const INITIAL_LAYOUT: LayoutFlags = {
  sidePanelCollapsed: false,
  outlineCollapsed: false,
  outlineLocalExpanded: false,
  activeSettingCategory: "general",
};

export const useLayoutStore = create<LayoutState>()(
  persisted("brenlo:layout", (set) => ({
    ...INITIAL_LAYOUT,
    toggleSidePanel: () => set((state) => ({ sidePanelCollapsed: !state.sidePanelCollapsed })),
    setOutlineLocalExpanded: (expanded) => set({ outlineLocalExpanded: expanded }),
    toggleOutlineFor: (onDocumentsRoute) =>
      set((state) =>
        onDocumentsRoute
          ? { outlineCollapsed: !state.outlineCollapsed }
          : { outlineLocalExpanded: !state.outlineLocalExpanded },
      ),
    setActiveSettingCategory: (key) => set({ activeSettingCategory: key }),
    resetLayout: () => set({ ...INITIAL_LAYOUT }),
  })),
);
