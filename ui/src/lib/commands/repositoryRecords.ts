// The records the back end's repository and data-source commands answer, held with camelCase
// keys, and the snake_case form the repository editor sends. Mapping is field by field: a reply
// field not named here never reaches the pages.

import type { ReplyReader } from "./replyReader";

const REPOSITORY_KINDS = ["local", "remote"] as const;
const DATA_SOURCE_MODES = ["offline", "online"] as const;

export type RepositoryKind = (typeof REPOSITORY_KINDS)[number];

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
  mode: (typeof DATA_SOURCE_MODES)[number];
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

function readLocal(value: unknown, reader: ReplyReader): RepositoryLocal {
  const raw = reader.record(value, "local 不是对象");
  return {
    rootPath: reader.optionalText(raw, "root_path"),
    ignore: raw.ignore === null || raw.ignore === undefined ? [] : reader.texts(raw, "ignore"),
  };
}

function readRemote(value: unknown, reader: ReplyReader): RepositoryRemoteView {
  const raw = reader.record(value, "remote 不是对象");
  return {
    baseUrl: reader.text(raw, "base_url"),
    projectId: reader.optionalText(raw, "project_id"),
    timeoutMs: reader.count(raw, "timeout_ms"),
    verifyTls: reader.flag(raw, "verify_tls"),
    hasToken: reader.flag(raw, "has_token"),
    tokenHint: reader.optionalText(raw, "token_hint"),
  };
}

/** A proxy that is null or absent reads as one that is off. */
function readProxy(value: unknown, reader: ReplyReader): ProxyView {
  const raw = value === null || value === undefined ? {} : reader.record(value, "proxy 不是对象");
  return {
    enabled: reader.optionalFlag(raw, "enabled") ?? false,
    url: reader.optionalText(raw, "url"),
    bypassLocal: reader.optionalFlag(raw, "bypass_local") ?? false,
  };
}

function readRepositoryView(value: unknown, reader: ReplyReader): RepositoryView {
  const raw = reader.record(value, "仓库条目不是对象");
  return {
    id: reader.text(raw, "id"),
    name: reader.text(raw, "name"),
    kind: reader.oneOf(raw, "kind", REPOSITORY_KINDS),
    local: readLocal(raw.local, reader),
    remote: readRemote(raw.remote, reader),
    proxy: readProxy(raw.proxy, reader),
    createdAt: reader.text(raw, "created_at"),
    updatedAt: reader.text(raw, "updated_at"),
  };
}

/** Reads the repository list that every repository command answers. */
export function readRepositoryList(reply: unknown, reader: ReplyReader): RepositoryListView {
  const raw = reader.record(reply);
  return {
    repositories: reader.list(raw, "repositories").map((repository) => readRepositoryView(repository, reader)),
    activeId: reader.optionalText(raw, "active_id"),
  };
}

export function readDataSourceConfig(reply: unknown, reader: ReplyReader): DataSourceConfigView {
  const raw = reader.record(reply);
  return {
    mode: reader.oneOf(raw, "mode", DATA_SOURCE_MODES),
    offline: readLocal(raw.offline, reader),
    remote: readRemote(raw.remote, reader),
    proxy: readProxy(raw.proxy, reader),
  };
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
