// The frame's automatic update check. It runs once the frame is ready (the repository list has
// loaded and a usable repository is active) while the user has automatic checks turned on, and
// again whenever that becomes true anew; the store allows one unforced check per 24 hours.
import { useEffect } from "react";
import { useUpdateStore } from "./updateStore";

export function useAutomaticUpdateCheck(frameReady: boolean): void {
  const autoCheck = useUpdateStore((state) => state.autoCheck);
  const due = frameReady && autoCheck;
  useEffect(() => {
    if (due) void useUpdateStore.getState().check();
  }, [due]);
}
