// Where the open note's images are looked up: its place in the current repository (null outside
// it); nothing for a note without a path (the sample, a note opened in the browser), whose image
// addresses stay as written.
import { useMemo } from "react";
import type { NoteImageBase } from "../../markdown/noteImages";
import { pathInRepository } from "../../repository/notePaths";
import { currentRepository } from "../../stores/dataSourceSelectors";
import { useDataSourceStore, type DataSourceState } from "../../stores/dataSourceStore";
import { useDocumentStore } from "../../stores/documentStore";

function imageNotePath(path: string | null, dataSource: DataSourceState): string | null | undefined {
  const repository = currentRepository(dataSource);
  return path === null || repository === null ? undefined : pathInRepository(path, repository);
}

const baseOf = (notePath: string | null | undefined): NoteImageBase | undefined =>
  notePath === undefined ? undefined : { notePath };

/** The image base of the open note, as it stands now. */
export function currentNoteImageBase(): NoteImageBase | undefined {
  return baseOf(imageNotePath(useDocumentStore.getState().path, useDataSourceStore.getState()));
}

/** The image base of the open note, following the note and the repository. */
export function useNoteImageBase(): NoteImageBase | undefined {
  const path = useDocumentStore((state) => state.path);
  const notePath = useDataSourceStore((state) => imageNotePath(path, state));
  return useMemo(() => baseOf(notePath), [notePath]);
}
