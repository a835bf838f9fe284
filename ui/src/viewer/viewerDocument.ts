// What a viewer window shows: the note named by the page's query, read once through the adapter of
// its repository (or of the kind of repository the query names when it names none).
import { createRepositoryAdapter } from "../repository/adapters";
import type { RepositoryView } from "../lib/commands/repositoryRecords";
import { fallbackRepository } from "../repository/repositories";
import { errorMessage } from "../lib/appError";
import { listRepositories } from "../lib/commands/repositories";
import type { ViewerSource } from "../stores/viewerWindows";

export const MISSING_PATH_MESSAGE = "缺少文档路径参数（path）";

export interface ViewerQuery {
  path: string | null;
  source: ViewerSource;
  repositoryId: string | null;
}

export type ViewerState =
  | { status: "loading" }
  | { status: "ready"; name: string; content: string; path: string; repository: RepositoryView | null }
  | { status: "error"; message: string };

/** Reads the page's query: `path`, `src` ("remote", anything else is local) and `repo`. */
export function readViewerQuery(search: string): ViewerQuery {
  const query = new URLSearchParams(search);
  return {
    path: query.get("path") || null,
    source: query.get("src") === "remote" ? "remote" : "local",
    repositoryId: query.get("repo") || null,
  };
}

/**
 * The repository the note belongs to: the one the query names, else the active one when it is of
 * the kind the query names (null when there is none).
 */
async function repositoryOf(query: ViewerQuery): Promise<RepositoryView | null> {
  const { repositories, activeId } = await listRepositories();
  const named = repositories.find((repository) => repository.id === (query.repositoryId ?? activeId));
  if (query.repositoryId) {
    if (!named) throw new Error("文档所属仓库不存在或已被删除");
    return named;
  }
  return named?.kind === query.source ? named : null;
}

/**
 * Reads the note through its repository's adapter (without a repository named, through the
 * default adapter of the query's kind); every failure, a missing path included, ends in the error
 * state.
 */
export async function loadViewerDocument(query: ViewerQuery): Promise<ViewerState> {
  if (!query.path) return { status: "error", message: MISSING_PATH_MESSAGE };
  try {
    const repository = await repositoryOf(query);
    const adapter = createRepositoryAdapter(query.repositoryId && repository ? repository : fallbackRepository(query.source));
    const document = await adapter.readDoc(query.path);
    return { status: "ready", name: document.name, content: document.content, path: query.path, repository };
  } catch (failure) {
    return { status: "error", message: errorMessage(failure) };
  }
}
