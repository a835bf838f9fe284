// What a viewer window shows: the note named by the page's query, read once through the adapter of
// its repository (or of the kind of repository the query names when it names none).
import { adapterForRepository, createRepositoryAdapter, type RepositoryAdapter } from "../repository/adapters";
import { fallbackRepository } from "../repository/repositories";
import { errorMessage } from "../lib/appError";
import type { ViewerSource } from "./viewerWindows";

export const MISSING_PATH_MESSAGE = "缺少文档路径参数（path）";

export interface ViewerQuery {
  path: string | null;
  source: ViewerSource;
  repositoryId: string | null;
}

export type ViewerState =
  | { status: "loading" }
  | { status: "ready"; name: string; content: string }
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

async function adapterFor(query: ViewerQuery): Promise<RepositoryAdapter> {
  if (query.repositoryId) return adapterForRepository(query.repositoryId);
  return createRepositoryAdapter(fallbackRepository(query.source));
}

/** Reads the note; every failure, a missing path included, ends in the error state. */
export async function loadViewerDocument(query: ViewerQuery): Promise<ViewerState> {
  if (!query.path) return { status: "error", message: MISSING_PATH_MESSAGE };
  try {
    const document = await (await adapterFor(query)).readDoc(query.path);
    return { status: "ready", name: document.name, content: document.content };
  } catch (failure) {
    return { status: "error", message: errorMessage(failure) };
  }
}
