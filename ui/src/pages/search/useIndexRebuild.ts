// Whether the back end said last that it is rebuilding a search index in the foreground. The
// flag only changes the waiting text; a search does not clear it.
import { useEffect, useState } from "react";
import { listenEvent } from "../../shell/bridge";

export const INDEX_REBUILD_EVENT = "search-index-rebuild";

export function useIndexRebuild(): boolean {
  const [rebuilding, setRebuilding] = useState(false);
  useEffect(() => {
    let unlisten: (() => void) | null = null;
    let mounted = true;
    listenEvent(INDEX_REBUILD_EVENT, (payload) => setRebuilding(payload === true))
      .then((stop) => (mounted ? (unlisten = stop) : stop()))
      // Outside the desktop shell there is no back end to rebuild anything.
      .catch(() => undefined);
    return () => {
      mounted = false;
      unlisten?.();
    };
  }, []);
  return rebuilding;
}
