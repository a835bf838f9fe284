// What each kind of repository offers the pages.
import type { RepositoryKind } from "../lib/commands/repositoryRecords";

export interface RepositoryCapabilities {
  /** Files created in the tree show at once, before the back end lists them. */
  pendingCreate: boolean;
  /** A failed save is kept as an offline draft. */
  offlineDraftOnFailure: boolean;
  /** The share page and its navigation entry are offered. */
  share: boolean;
  /** Create, rename and delete in the file trees. */
  fsOperations: boolean;
  /** Loading the data source and every switch check the remote connection. */
  connectionCheck: boolean;
}

export const REPOSITORY_CAPABILITIES: Record<RepositoryKind, RepositoryCapabilities> = {
  local: { pendingCreate: false, offlineDraftOnFailure: false, share: false, fsOperations: true, connectionCheck: false },
  remote: { pendingCreate: true, offlineDraftOnFailure: true, share: true, fsOperations: false, connectionCheck: true },
};

export function capabilitiesOf(kind: RepositoryKind): RepositoryCapabilities {
  return REPOSITORY_CAPABILITIES[kind] ?? REPOSITORY_CAPABILITIES.local;
}
