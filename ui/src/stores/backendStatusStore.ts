// Whether the back end answers. Checked once when the frame mounts and on demand; never polled.
import { create } from "zustand";
import { errorMessage } from "../lib/invoke";
import { appInfo, ping, type AppInfo, type PingReply } from "../lib/commands/app";

export type BackendStatus = "connecting" | "online" | "offline";

interface BackendStatusState {
  status: BackendStatus;
  info: AppInfo | null;
  lastPing: PingReply | null;
  error: string | null;
  checkBackend(): Promise<void>;
}

export const useBackendStatusStore = create<BackendStatusState>()((set) => ({
  status: "connecting",
  info: null,
  lastPing: null,
  error: null,
  checkBackend: async () => {
    set({ status: "connecting", error: null });
    try {
      const [lastPing, info] = await Promise.all([ping(), appInfo()]);
      set({ status: "online", info, lastPing, error: null });
    } catch (failure) {
      set({ status: "offline", info: null, lastPing: null, error: errorMessage(failure) });
    }
  },
}));
