// The records the back end's repository and data-source commands answer, held with camelCase
// keys, and the snake_case form the repository editor sends. Mapping is field by field: a reply
// field not named here never reaches the pages.

export type RepositoryKind = "local" | "remote";

export interface RepositoryLocal {
  rootPath: string | null;
  ignore: string[];
}

export interface RepositoryRemoteView {
  baseUrl: string;
  projectId: string | null;
  timeoutMs: number;
  verifyTls: boolean;
  hasToken: boolean;
  tokenHint: string | null;
}

export interface ProxyView {
  enabled: boolean;
  url: string | null;
  bypassLocal: boolean;
}

export interface RepositoryView {
  id: string;
  name: string;
  kind: RepositoryKind;
  local: RepositoryLocal;
  remote: RepositoryRemoteView;
  proxy: ProxyView;
  createdAt: string;
  updatedAt: string;
}

export interface RepositoryListView {
  repositories: RepositoryView[];
  activeId: string | null;
}

/** What the repository editor hands over; fields it leaves out get the defaults of `toRepositoryInput`. */
export interface RepositoryForm {
  name: string;
  kind: RepositoryKind;
  local?: Partial<RepositoryLocal>;
  remote?: Partial<{ baseUrl: string; projectId: string | null; timeoutMs: number; verifyTls: boolean; token: string | null }>;
  proxy?: Partial<ProxyView>;
}

export interface DataSourceConfigView {
  mode: "offline" | "online";
  offline: RepositoryLocal;
  remote: RepositoryRemoteView;
  proxy: ProxyView;
}

export const DEFAULT_REMOTE_BASE_URL = "http://127.0.0.1:8000";
export const DEFAULT_REMOTE_TIMEOUT_MS = 10000;
export const DEFAULT_IGNORE = [".git", "node_modules", "target", "dist", ".cache"];

/** Remote settings at an address with no project and no token, and a proxy that is off. */
export function unconfiguredRemote(baseUrl: string): { remote: RepositoryRemoteView; proxy: ProxyView } {
  return {
    remote: { baseUrl, projectId: null, timeoutMs: DEFAULT_REMOTE_TIMEOUT_MS, verifyTls: true, hasToken: false, tokenHint: null },
    proxy: { enabled: false, url: null, bypassLocal: true },
  };
}

/** The data-source settings used outside the desktop shell. */
export const BROWSER_DEFAULT_CONFIG: DataSourceConfigView = {
  mode: "offline",
  offline: { rootPath: null, ignore: [...DEFAULT_IGNORE] },
  ...unconfiguredRemote(DEFAULT_REMOTE_BASE_URL),
};

// Replies are JSON of a known shape; the mapping reads them without further checks.
type Raw = any;

function mapLocal(raw: Raw): RepositoryLocal {
  return { rootPath: raw.root_path ?? null, ignore: raw.ignore ?? [] };
}

function mapRemote(raw: Raw): RepositoryRemoteView {
  return {
    baseUrl: raw.base_url,
    projectId: raw.project_id ?? null,
    timeoutMs: raw.timeout_ms,
    verifyTls: raw.verify_tls,
    hasToken: raw.has_token,
    tokenHint: raw.token_hint ?? null,
  };
}

function mapProxy(raw: Raw): ProxyView {
  return { enabled: raw?.enabled ?? false, url: raw?.url ?? null, bypassLocal: raw?.bypass_local ?? false };
}

export function mapRepositoryView(raw: Raw): RepositoryView {
  return {
    id: raw.id,
    name: raw.name,
    kind: raw.kind,
    local: mapLocal(raw.local),
    remote: mapRemote(raw.remote),
    proxy: mapProxy(raw.proxy),
    createdAt: raw.created_at,
    updatedAt: raw.updated_at,
  };
}

export function mapRepositoryList(raw: Raw): RepositoryListView {
  return { repositories: (raw.repositories as Raw[]).map(mapRepositoryView), activeId: raw.active_id ?? null };
}

export function mapDataSourceConfig(raw: Raw): DataSourceConfigView {
  return { mode: raw.mode, offline: mapLocal(raw.offline), remote: mapRemote(raw.remote), proxy: mapProxy(raw.proxy) };
}

/** The `RepositoryInput` that create and update send for a form. */
export function toRepositoryInput(form: RepositoryForm): Record<string, unknown> {
  const { local, remote, proxy } = form;
  return {
    name: form.name,
    kind: form.kind,
    local: { root_path: local?.rootPath ?? null, ignore: local?.ignore ?? [] },
    remote: {
      base_url: remote?.baseUrl ?? DEFAULT_REMOTE_BASE_URL,
      project_id: remote?.projectId ?? null,
      timeout_ms: remote?.timeoutMs ?? DEFAULT_REMOTE_TIMEOUT_MS,
      verify_tls: remote?.verifyTls ?? true,
      token: remote?.token ?? null,
    },
    proxy: { enabled: proxy?.enabled ?? false, url: proxy?.url ?? null, bypass_local: proxy?.bypassLocal ?? true },
  };
}
