// Navigation for code outside the component tree. The frame stores the router's navigate
// function when it mounts; before that (or in windows without a router) these do nothing.

type Navigate = (to: string) => void;

let navigator: Navigate | null = null;

export function setNavigator(navigate: Navigate | null): void {
  navigator = navigate;
}

export function getNavigator(): Navigate | null {
  return navigator;
}

export interface DocumentReference {
  path?: string | null;
  source?: "local" | "remote";
  repositoryId?: string | null;
}

/** The documents route of a reference; a reference without a path opens the built-in sample. */
export function documentRoute(reference: DocumentReference): string {
  if (!reference.path) return "/docs?sample=1";
  const query = new URLSearchParams({ file: reference.path, src: reference.source ?? "local" });
  if (reference.repositoryId) query.set("repo", reference.repositoryId);
  return `/docs?${query.toString()}`;
}

export function navigateToDocument(reference: DocumentReference): void {
  navigator?.(documentRoute(reference));
}

export function navigateToMindMap(path: string): void {
  navigator?.(`/mindmap?${new URLSearchParams({ file: path }).toString()}`);
}
