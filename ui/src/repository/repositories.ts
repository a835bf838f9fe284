// Small questions asked about configured repositories.
import {
  unconfiguredRemote,
  type DataSourceConfigView,
  type RepositoryKind,
  type RepositoryView,
} from "../lib/commands/repositoryRecords";

const isBlank = (text: string | null | undefined) => !text || text.trim() === "";

/** The repository in use: the one with the active id, else the first, else none. */
export function findRepository(repositories: RepositoryView[], activeId: string | null): RepositoryView | null {
  return repositories.find((repository) => repository.id === activeId) ?? repositories[0] ?? null;
}

/** A local repository with a root, or a remote one with an address and a project. */
export function isRepositoryUsable(repository: RepositoryView): boolean {
  if (repository.kind === "local") return !isBlank(repository.local.rootPath);
  return !isBlank(repository.remote.baseUrl) && !isBlank(repository.remote.projectId);
}

/** Where a repository lives, as shown to the user. */
export function repositoryRootLabel(repository: RepositoryView): string {
  if (repository.kind === "local") return repository.local.rootPath?.trim() || "";
  const projectId = repository.remote.projectId?.trim() ?? "";
  return projectId ? `${repository.remote.baseUrl} · ${projectId}` : repository.remote.baseUrl;
}

/** True when the settings name a remote address and a project. */
export function isRemoteConfigured(config: DataSourceConfigView | null): boolean {
  return !!config && !isBlank(config.remote.baseUrl) && !isBlank(config.remote.projectId);
}

const legacyRepositories = new WeakMap<DataSourceConfigView, RepositoryView>();

/**
 * The repository the single data-source settings describe, for a configuration without a list.
 * The same settings object always gives the same repository object: store selectors answer it,
 * and a selector that answers a new object on every call makes React render without end.
 */
export function legacyRepository(config: DataSourceConfigView | null): RepositoryView | null {
  if (!config) return null;
  let repository = legacyRepositories.get(config);
  if (!repository) {
    repository = describeLegacyRepository(config);
    legacyRepositories.set(config, repository);
  }
  return repository;
}

function describeLegacyRepository(config: DataSourceConfigView): RepositoryView {
  const online = config.mode === "online";
  return {
    id: online ? "legacy:remote" : "legacy:local",
    name: online ? "远程仓库" : "本地仓库",
    kind: online ? "remote" : "local",
    local: { rootPath: config.offline.rootPath, ignore: [...config.offline.ignore] },
    remote: { ...config.remote },
    proxy: { ...config.proxy },
    createdAt: "",
    updatedAt: "",
  };
}

/** An empty repository of a kind, for windows whose address names no repository. */
export function fallbackRepository(kind: RepositoryKind): RepositoryView {
  const remote = kind === "remote";
  return {
    id: remote ? "fallback:remote" : "fallback:local",
    name: remote ? "远程仓库" : "本地仓库",
    kind,
    local: { rootPath: null, ignore: [] },
    ...unconfiguredRemote(""),
    createdAt: "",
    updatedAt: "",
  };
}
