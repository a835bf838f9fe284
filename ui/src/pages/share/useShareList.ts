// Loads one page of the share list whenever its inputs change; only the newest request counts.
import { useEffect, useState } from "react";
import { sharedListFiles } from "../../lib/commands/share";
import { shareRowsOf, shareTotalOf, type ShareRow } from "./shareRows";

export interface ShareListState {
  rows: ShareRow[];
  total: number;
  loading: boolean;
  failed: boolean;
}

export function useShareList(page: number, pageSize: number, fileType: string, reload: number): ShareListState {
  const [state, setState] = useState<ShareListState>({ rows: [], total: 0, loading: true, failed: false });
  useEffect(() => {
    let stale = false;
    setState((previous) => ({ ...previous, loading: true, failed: false }));
    sharedListFiles({ draw: 1, page, pageSize, filters: { fileType }, sort: { field: "savetime", order: "desc" } })
      .then((reply) => {
        if (stale) return;
        if (reply.error) setState({ rows: [], total: 0, loading: false, failed: true });
        else setState({ rows: shareRowsOf(reply.data), total: shareTotalOf(reply.recordsFiltered, reply.recordsTotal), loading: false, failed: false });
      })
      .catch(() => {
        if (!stale) setState({ rows: [], total: 0, loading: false, failed: true });
      });
    return () => {
      stale = true;
    };
  }, [page, pageSize, fileType, reload]);
  return state;
}
