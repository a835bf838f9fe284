// The one way pages list, read and write a repository's files and ask for its link graph,
// whatever the repository's kind.
import { analyzeVaultCached, listKmFiles, listMarkdownFiles, readDocument, writeDocument } from "../lib/commands/files";
import type { DocumentContent, FileEntry } from "../lib/commands/files";
import { remoteKnowledgeGraph, remoteListFiles, remoteListKmFiles, remoteReadFile, remoteWriteFile } from "../lib/commands/remote";
import { capabilitiesOf, type RepositoryCapabilities } from "./capabilities";
import { checkKnowledgeGraphReply } from "../lib/commands/knowledgeGraphReply";
import type { RepositoryKind, RepositoryView } from "../lib/commands/repositoryRecords";
import { repositoryRootLabel } from "./repositories";

export interface RepositoryListing {
  entries: FileEntry[];
  truncated: boolean;
  total: number;
}

export interface WriteResult {
  path: string;
  name: string;
  size: number;
  savedAt: string;
  /** True when the caller is to drop a pending entry of this path and list the files again. */
  pendingCleared: boolean;
}

export interface RepositoryAdapter {
  id: string;
  name: string;
  kind: RepositoryKind;
  rootLabel: string;
  capabilities: RepositoryCapabilities;
  listFiles(): Promise<RepositoryListing>;
  listKmFiles(): Promise<RepositoryListing>;
  readDoc(path: string): Promise<DocumentContent>;
  writeDoc(path: string, content: string): Promise<WriteResult>;
  graph(refresh: boolean): Promise<unknown>;
}

export interface AdapterContext {
  /** Entries created in the tree that the back end does not have yet. */
  pendingFile?: (path: string) => FileEntry | undefined;
}

// Sizes are counted in bytes of UTF-8, as the back end counts them for local files.
const utf8 = new TextEncoder();

export const MISSING_ROOT_MESSAGE = "未配置离线资料根目录，请先在数据源设置中选择目录";

function baseFields(repository: RepositoryView) {
  return {
    id: repository.id,
    name: repository.name,
    kind: repository.kind,
    rootLabel: repositoryRootLabel(repository),
    capabilities: capabilitiesOf(repository.kind),
  };
}

export function createLocalRepositoryAdapter(repository: RepositoryView): RepositoryAdapter {
  const rootPath = repository.local.rootPath?.trim() || null;
  const ignore = repository.local.ignore ?? [];
  const requireRoot = () => {
    if (!rootPath) throw new Error(MISSING_ROOT_MESSAGE);
    return rootPath;
  };
  const listing = ({ entries, truncated, total }: RepositoryListing) => ({ entries, truncated, total });
  return {
    ...baseFields(repository),
    listFiles: async () => listing(await listMarkdownFiles(requireRoot(), ignore)),
    listKmFiles: async () => listing(await listKmFiles(requireRoot(), ignore)),
    readDoc: (path) => readDocument(path),
    writeDoc: async (path, content) => ({ ...(await writeDocument(path, content)), pendingCleared: false }),
    graph: async (refresh) => analyzeVaultCached(requireRoot(), refresh),
  };
}

export function createRemoteRepositoryAdapter(repository: RepositoryView, context: AdapterContext = {}): RepositoryAdapter {
  const listing = (entries: FileEntry[]) => ({ entries, truncated: false, total: entries.length });
  return {
    ...baseFields(repository),
    listFiles: async () => listing(await remoteListFiles({ recursive: true })),
    listKmFiles: async () => listing(await remoteListKmFiles({ recursive: true })),
    readDoc: async (path) => {
      const pending = context.pendingFile?.(path);
      if (pending) return { path: pending.path, name: pending.name, content: "", size: 0, modifiedAt: null };
      return remoteReadFile(path);
    },
    writeDoc: async (path, content) => {
      const { savedAt } = await remoteWriteFile(path, content);
      const name = path.split("/").pop() || path;
      return { path, name, size: utf8.encode(content).length, savedAt, pendingCleared: true };
    },
    graph: async (refresh) => checkKnowledgeGraphReply(await remoteKnowledgeGraph(refresh)),
  };
}

/** The adapter for a repository's kind: "remote" gives the remote one, anything else the local one. */
export function createRepositoryAdapter(repository: RepositoryView, context: AdapterContext = {}): RepositoryAdapter {
  return repository.kind === "remote"
    ? createRemoteRepositoryAdapter(repository, context)
    : createLocalRepositoryAdapter(repository);
}
