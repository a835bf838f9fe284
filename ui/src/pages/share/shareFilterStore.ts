// The category the share list is filtered by; shared by the side panel and the page, kept for the
// life of the front end so that it survives leaving the page.
import { create } from "zustand";

interface ShareFilterState {
  fileType: string;
  setFileType(fileType: string): void;
}

export const useShareFilterStore = create<ShareFilterState>()((set) => ({
  fileType: "all",
  setFileType: (fileType) => set({ fileType }),
}));
