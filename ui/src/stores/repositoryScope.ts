// Pages whose state belongs to the active repository join the repository scope, so a switch
// of repository can clear them without the frame knowing each page's store.

export interface RepositoryScopeMember {
  /**
   * Before the app leaves the current repository: false keeps the app where it is (the user
   * chose to stay with unsaved work).
   */
  confirmLeave?(): Promise<boolean>;
  /** Before the app leaves the current repository (the mind-map page drops its open map). */
  leave?(): void;
  /**
   * When the repository scope reloads. `activeId` is the newly chosen repository, or null when
   * the active repository stayed the same.
   */
  reset?(activeId: string | null): void;
  /** When the data source's lists are cleared (the file trees collapse their folders). */
  clearLists?(): void;
}

const members = new Set<RepositoryScopeMember>();

/** Adds a member; returns the function that removes it again. */
export function joinRepositoryScope(member: RepositoryScopeMember): () => void {
  members.add(member);
  return () => members.delete(member);
}

/** Asks every member in turn; false as soon as one wants to stay. */
export async function confirmLeavingRepositoryScope(): Promise<boolean> {
  for (const member of members) {
    if (member.confirmLeave && !(await member.confirmLeave())) return false;
  }
  return true;
}

export function leaveRepositoryScope(): void {
  for (const member of members) member.leave?.();
}

export function resetRepositoryScope(activeId: string | null): void {
  for (const member of members) member.reset?.(activeId);
}

export function clearRepositoryLists(): void {
  for (const member of members) member.clearLists?.();
}
