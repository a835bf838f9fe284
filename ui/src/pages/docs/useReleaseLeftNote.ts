// What the page kept for rendering the open note is let go once another note opens: over a long
// session of notes opened in turn it would otherwise hold what it kept for each of them.
import { useEffect } from "react";
import { dropKeptResults } from "../../markdown/memoize";
import { useDocumentStore } from "../../stores/documentStore";

export function useReleaseLeftNote(): void {
  const path = useDocumentStore((state) => state.path);
  useEffect(() => () => dropKeptResults(), [path]);
}
