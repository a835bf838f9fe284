// Questions the pages ask of the data-source state.
import { createRepositoryAdapter, type RepositoryAdapter } from "../repository/adapters";
import { capabilitiesOf, type RepositoryCapabilities } from "../repository/capabilities";
import type { DataSourceConfigView, RepositoryKind, RepositoryView } from "../lib/commands/repositoryRecords";
import { isRemoteConfigured, legacyRepository } from "../repository/repositories";
import type { ConnectionStatus } from "../lib/commands/remote";
import type { FileKind, FileList } from "./dataSourceStore";

interface DataSourceView {
  config: DataSourceConfigView | null;
  activeRepository: RepositoryView | null;
  status?: ConnectionStatus | null;
  lists?: Record<FileKind, FileList>;
}

/** The active repository, or while there is none, the one the settings describe. */
export function currentRepository(state: DataSourceView): RepositoryView | null {
  return state.activeRepository ?? legacyRepository(state.config);
}

/** The adapter of the current repository; a remote one answers pending paths without a call. */
export function currentAdapter(state: DataSourceView): RepositoryAdapter {
  const repository = currentRepository(state);
  if (!repository) throw new Error("数据源尚未就绪，请先在数据源设置中配置仓库");
  return createRepositoryAdapter(repository, { pendingFile: (path) => state.lists?.docs.pending.get(path) });
}

export function currentRepositoryKind(state: DataSourceView): RepositoryKind {
  return currentRepository(state)?.kind ?? "local";
}

export function currentCapabilities(state: DataSourceView): RepositoryCapabilities {
  return capabilitiesOf(currentRepositoryKind(state));
}

/** True only when the current repository is local and has no root. */
export function localRootMissing(state: DataSourceView): boolean {
  const repository = currentRepository(state);
  return repository?.kind === "local" && !repository.local.rootPath?.trim();
}

export type RemoteConnectionState = "unconfigured" | "unknown" | "ok" | "error";

export function remoteConnectionState(state: DataSourceView): RemoteConnectionState {
  if (currentRepositoryKind(state) !== "remote" || !isRemoteConfigured(state.config)) return "unconfigured";
  if (!state.status) return "unknown";
  return state.status.ok ? "ok" : "error";
}
