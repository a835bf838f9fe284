// The documents page follows its location: which note a query string asks for, and what the
// page does about it given the note that is open.
import type { DocumentSource } from "../../stores/documentStore";

export type LocationTarget =
  | { kind: "sample"; key: string }
  | { kind: "file"; key: string; path: string; source: DocumentSource; repositoryId: string | null }
  | { kind: "none"; key: string };

/** The note a query string names; its key tells two locations for the same note apart from others. */
export function locationTarget(search: string): LocationTarget {
  const query = new URLSearchParams(search);
  if (query.get("sample") === "1") return { kind: "sample", key: "sample" };
  const path = query.get("file");
  if (path) {
    return {
      kind: "file",
      key: path,
      path,
      source: query.get("src") === "remote" ? "remote" : "local",
      repositoryId: query.get("repo") || null,
    };
  }
  return { kind: "none", key: " " };
}

export type LocationStep = "ignore" | "remember" | "ask" | "open";

/**
 * What to do with a target: nothing when it is the one handled last or names no note (the open
 * note stays); only remember it when it is the open note, unless another note is being opened,
 * which opening it again supersedes; ask first when the open note has unsaved changes; otherwise
 * open it.
 */
export function locationStep(
  target: LocationTarget,
  handledKey: string | null,
  open: { path: string | null; isDirty: boolean; opening: boolean },
): LocationStep {
  if (target.key === handledKey || target.kind === "none") return "ignore";
  if (target.kind === "file" && target.path === open.path) return open.opening ? "open" : "remember";
  if (open.isDirty) return "ask";
  return "open";
}

/** The file name of a path: its last "/"-separated part. */
export function fileNameOf(path: string): string {
  return path.split("/").pop() || path;
}
