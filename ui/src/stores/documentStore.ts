// The note open on the documents page: where it came from, its text as last read or saved and
// as edited, its outline, and the state of a running open or save. One per window, not kept
// across restarts.
import { create } from "zustand";
import { navigateToDocument } from "../common/navigation";
import { downloadText, localTimeText, pickTextFileInBrowser } from "../lib/browserFiles";
import { isDocumentChangedFailure, pickDocumentFile, pickSavePath, writeDocument, type DocumentContent } from "../lib/commands/files";
import { RemoteWriteError } from "../lib/commands/remote";
import { errorMessage, isDesktopShell } from "../lib/invoke";
import { SAMPLE_MARKDOWN, SAMPLE_NAME } from "../documents/sampleDocument";
import { preferEditHandle } from "../documents/documentHandles";
import { currentAdapter, currentRepositoryKind } from "./dataSourceSelectors";
import { settledDataSource, useDataSourceStore } from "./dataSourceStore";
import { joinRepositoryScope } from "./repositoryScope";
import { askAboutUnsavedChanges, type UnsavedReason } from "./unsavedPromptStore";
import { settleChangeOnDisk } from "./diskChanges";

export type DocumentSource = "local" | "remote";

/** One heading of the outline: its level, its text and the slug the views look it up by. */
export interface OutlineEntry {
  level: number;
  text: string;
  slug: string;
}

export interface DocumentState {
  /** Absolute path of a local note, path inside the project of a remote one; null for a note without a path. */
  path: string | null;
  /** The note has no path: the built-in sample, or a file opened in browser mode. */
  inBrowser: boolean;
  source: DocumentSource;
  repositoryId: string | null;
  projectId: string | null;
  name: string | null;
  /** Text as last read or saved. */
  baseline: string;
  /** Text as edited. */
  content: string;
  isDirty: boolean;
  toc: OutlineEntry[];
  modifiedAt: string | null;
  savedAt: string | null;
  /** A local note's bytes as last read or saved (see `writeDocument`); null for other notes. */
  version: string | null;
  /** A local note a save may not replace: the editors take no typing. */
  readOnly: boolean;
  /** Counts every open; the editors and views are created anew when it changes. */
  revision: number;
  opening: boolean;
  saving: boolean;
  error: string | null;
}

/** A listed note: what a file tree or a location knows of it. */
export interface FileReference {
  name: string;
  path: string;
  size: number;
  modifiedAt: string | null;
}

export interface DocumentActions {
  /** Opens a listed note of the active repository; `repositoryId`, when given, must be that repository. */
  openFileRef(file: FileReference, source: DocumentSource, repositoryId: string | null): Promise<void>;
  /** Lets the user choose a note on disk and goes to its location. */
  openDocument(): Promise<void>;
  openSampleDocument(): void;
  /** Saves `text` where the note came from; a note without a path is saved as a new file. */
  saveDocument(text: string): Promise<void>;
  /** Saves `text` to a file the user chooses; the note then is that local file. */
  saveDocumentAs(text: string): Promise<void>;
  /** Sets the edited text; the note is dirty while it differs from the baseline. */
  updateMarkdown(text: string): void;
  /**
   * The editor's text changed and reaches the store later through `updateMarkdown`: the note
   * counts as dirty until then, so the unsaved state shows on the keystroke itself.
   */
  markEdited(): void;
  setToc(toc: OutlineEntry[]): void;
  dismissError(): void;
  /** Back to the closed state; the revision counts on. */
  closeDocument(): void;
  /** After a rename: moves the open path from `oldPath` (a file or a folder above it) to `newPath`. */
  remapActivePath(oldPath: string, newPath: string): void;
  /** Closes a note with a path that belongs to another repository than `repositoryId`. */
  closeIfNotInRepository(repositoryId: string): void;
  /** Looks whether the open local note changed on disk since it was read or saved, and settles it. */
  checkDiskChange(): Promise<void>;
}

export type DocumentStore = DocumentState & DocumentActions;

/** The closed state, without the revision, which survives closes. */
export const closedDocumentState = (): Omit<DocumentState, "revision"> => ({
  path: null,
  inBrowser: false,
  source: "local",
  repositoryId: null,
  projectId: null,
  name: null,
  baseline: "",
  content: "",
  isDirty: false,
  toc: [],
  modifiedAt: null,
  savedAt: null,
  version: null,
  readOnly: false,
  opening: false,
  saving: false,
  error: null,
});

export const initialDocumentState = (): DocumentState => ({ ...closedDocumentState(), revision: 0 });

/** A note is open when it has a path or is a browser note. */
export function isDocumentOpen(state: Pick<DocumentState, "path" | "inBrowser">): boolean {
  return state.path !== null || state.inBrowser;
}

export const UNTITLED_NAME = "未命名文档.md";
export const NOTE_EXTENSIONS = ["md", "markdown", "mdown", "mkd", "txt"];
export const FOREIGN_NOTE_MESSAGE = "该文档不属于当前仓库，请切换到对应仓库后再打开";
export const FOREIGN_SAVE_MESSAGE = "该文档不属于当前仓库，已停止保存，请勿跨仓库写入";
export const DRAFT_KEPT_NOTE = "（内容已存为本地草稿，可在「设置 → 数据源」重试同步）";
export const NOTHING_KEPT_NOTE = "（远端保存失败，也未能存为本地草稿：内容仍只在编辑器中）";
export const SAVE_AS_PROMPT = "另存为（浏览器模式下将下载文件）";

function lastSegment(path: string): string {
  return path.split(/[\\/]/).pop() || path;
}

/** The message of a failed remote save: whether the text was kept as a draft, or nowhere. */
export function remoteSaveFailureMessage(failure: unknown): string {
  return errorMessage(failure) + (failure instanceof RemoteWriteError ? DRAFT_KEPT_NOTE : NOTHING_KEPT_NOTE);
}

export const useDocumentStore = create<DocumentStore>()((set, get) => {
  /** The state after `text` was written: the baseline moves to it. */
  const savedAs = (text: string) => ({ baseline: text, content: text, isDirty: false, saving: false });

  // Counts the opens begun: a read that comes back after a later open began is dropped, so the
  // note asked for last is the one shown, whichever read ends last.
  let opensBegun = 0;

  const openText = (fields: Partial<DocumentState> & { content: string }) =>
    set((state) => ({
      ...closedDocumentState(),
      ...fields,
      baseline: fields.content,
      revision: state.revision + 1,
    }));

  const openInBrowser = async () => {
    const file = await pickTextFileInBrowser(NOTE_EXTENSIONS.map((extension) => `.${extension}`).join(","));
    if (!file) return set({ opening: false });
    openText({ inBrowser: true, name: file.name, content: file.text, modifiedAt: localTimeText(file.lastModified) });
  };

  const downloadAs = (name: string, text: string) => {
    downloadText(name, text);
    set({ ...savedAs(text), name, savedAt: localTimeText(Date.now()) });
  };

  /** Writes a local note; with `expectedVersion` a change on disk since that version is settled first. */
  const writeLocal = async (path: string, text: string, expectedVersion?: string, after: () => Partial<DocumentState> = () => ({})) => {
    set({ saving: true, error: null });
    try {
      const saved = await writeDocument(path, text, expectedVersion);
      const version = saved.version ?? null;
      set({ ...savedAs(text), path: saved.path, name: saved.name, modifiedAt: saved.savedAt, savedAt: saved.savedAt, version, readOnly: false, ...after() });
    } catch (failure) {
      set({ saving: false });
      const settled = isDocumentChangedFailure(failure) && (await settleDiskChange(path, () => text, true));
      if (!settled) set({ error: errorMessage(failure) });
    }
  };

  const settleDiskChange = (path: string, userText: () => string, saving: boolean) =>
    settleChangeOnDisk({ path, text: userText, saving }, {
      openNote: get,
      markWritable: (read) => set({ readOnly: diskFields(read).readOnly }),
      // The editors start afresh on the text on disk.
      showDiskText: (read) =>
        set((state) => ({ ...savedAs(read.content), ...diskFields(read), modifiedAt: read.modifiedAt, revision: state.revision + 1 })),
      overwrite: (read, text) => writeLocal(path, text, read.version),
    });

  const saveRemote = async (path: string, text: string) => {
    set({ saving: true, error: null });
    try {
      const saved = await currentAdapter(useDataSourceStore.getState()).writeDoc(path, text);
      set({ ...savedAs(text), savedAt: saved.savedAt });
      if (saved.pendingCleared) {
        const dataSource = useDataSourceStore.getState();
        if (dataSource.lists.docs.pending.has(path)) {
          dataSource.removePending("docs", path);
          await dataSource.loadList("docs");
        }
      }
    } catch (failure) {
      set({ saving: false, error: remoteSaveFailureMessage(failure) });
    }
  };

  /** The active adapter's id differs from the note's repository (a note without one belongs anywhere). */
  const belongsElsewhere = (repositoryId: string | null) => {
    if (repositoryId === null) return false;
    try {
      return currentAdapter(useDataSourceStore.getState()).id !== repositoryId;
    } catch {
      return true;
    }
  };

  return {
    ...initialDocumentState(),

    openFileRef: async (file, _source, repositoryId) => {
      const open = ++opensBegun;
      set({ opening: true, error: null });
      const dataSource = await settledDataSource();
      if (open !== opensBegun) return;
      let adapter;
      try {
        adapter = currentAdapter(dataSource);
      } catch (failure) {
        return set({ opening: false, error: errorMessage(failure) });
      }
      if (repositoryId && repositoryId !== adapter.id) return set({ opening: false, error: FOREIGN_NOTE_MESSAGE });
      try {
        const read = await adapter.readDoc(file.path);
        if (open !== opensBegun) return;
        const remote = adapter.kind === "remote";
        const repository = useDataSourceStore.getState().activeRepository;
        openText({
          path: read.path,
          source: remote ? "remote" : "local",
          repositoryId: adapter.id,
          projectId: remote ? (repository?.remote.projectId ?? null) : null,
          name: read.name,
          content: read.content,
          modifiedAt: read.modifiedAt,
          ...diskFields(read),
        });
      } catch (failure) {
        if (open === opensBegun) set({ opening: false, error: errorMessage(failure) });
      }
    },

    openDocument: async () => {
      set({ opening: true, error: null });
      if (!isDesktopShell()) return openInBrowser();
      try {
        const path = await pickDocumentFile();
        if (!path || path === get().path) return set({ opening: false });
        navigateToDocument({ path, source: "local" });
      } catch (failure) {
        set({ opening: false, error: errorMessage(failure) });
      }
    },

    openSampleDocument: () => {
      opensBegun += 1;
      openText({ inBrowser: true, name: SAMPLE_NAME, content: SAMPLE_MARKDOWN });
    },

    saveDocument: async (text) => {
      const state = get();
      if (belongsElsewhere(state.repositoryId)) return set({ error: FOREIGN_SAVE_MESSAGE });
      if (state.source === "remote" && currentRepositoryKind(useDataSourceStore.getState()) === "remote") {
        if (state.path) await saveRemote(state.path, text);
        return;
      }
      if (!isDesktopShell()) return downloadAs(state.name || UNTITLED_NAME, text);
      if (!state.path) return get().saveDocumentAs(text);
      await writeLocal(state.path, text, state.version ?? undefined);
    },

    saveDocumentAs: async (text) => {
      const defaultName = get().name || UNTITLED_NAME;
      if (!isDesktopShell()) {
        const answer = window.prompt(SAVE_AS_PROMPT, defaultName)?.trim();
        if (answer) downloadAs(answer, text);
        return;
      }
      set({ saving: true, error: null });
      let path: string | null;
      try {
        path = await pickSavePath(defaultName, NOTE_EXTENSIONS);
      } catch (failure) {
        return set({ saving: false, error: errorMessage(failure) });
      }
      if (!path) return set({ saving: false });
      // The copy is a plain local file from now on: a later Save writes it, never the note it came from.
      await writeLocal(path, text, undefined, () => ({ inBrowser: false, source: "local", repositoryId: null, projectId: null }));
    },

    updateMarkdown: (text) => {
      const { content, baseline, isDirty } = get();
      const dirty = text !== baseline;
      // The text may come back unchanged after `markEdited` (typed, then undone): the flag follows it.
      if (text === content && dirty === isDirty) return;
      set({ content: text, isDirty: dirty });
    },

    markEdited: () => {
      if (!get().isDirty) set({ isDirty: true });
    },

    setToc: (toc) => set({ toc }),

    dismissError: () => set({ error: null }),

    closeDocument: () => set({ ...closedDocumentState() }),

    remapActivePath: (oldPath, newPath) => {
      const path = get().path;
      if (path === null) return;
      const inside = path.startsWith(oldPath + "/") || path.startsWith(oldPath + "\\");
      if (path !== oldPath && !inside) return;
      const remapped = newPath + path.slice(oldPath.length);
      set({ path: remapped, name: lastSegment(remapped) });
    },

    closeIfNotInRepository: (repositoryId) => {
      const { path, inBrowser, repositoryId: owner } = get();
      if (path !== null && !inBrowser && owner !== null && owner !== repositoryId) get().closeDocument();
    },

    checkDiskChange: async () => {
      const { path, inBrowser, source, version, saving, opening } = get();
      if (path === null || inBrowser || source !== "local" || version === null || saving || opening) return;
      await settleDiskChange(path, editedText, false);
    },
  };
});

/** What a read tells of a local note's file; a remote note has neither. */
function diskFields(read: DocumentContent): Pick<DocumentState, "version" | "readOnly"> {
  return { version: read.version ?? null, readOnly: read.writable === false };
}

/** The text to save: the edit handle's own text when it has one, else the store's. */
export function editedText(): string {
  return preferEditHandle()?.getMarkdown?.() ?? useDocumentStore.getState().content;
}

/**
 * Asks about unsaved changes before they would be dropped; answers whether to go on. Saving
 * that leaves the note dirty (it failed) keeps the note.
 */
export async function settleUnsavedChanges(reason: UnsavedReason = "switch"): Promise<boolean> {
  const answer = await askAboutUnsavedChanges(reason);
  if (answer === "cancel") return false;
  if (answer === "discard") return true;
  await useDocumentStore.getState().saveDocument(editedText());
  return !useDocumentStore.getState().isDirty;
}

// A note of one repository never stays open in another: leaving the repository asks about its
// unsaved changes first, and the switch closes it.
joinRepositoryScope({
  confirmLeave: async () => {
    const { isDirty, path, inBrowser, repositoryId } = useDocumentStore.getState();
    if (!isDirty || path === null || inBrowser || repositoryId === null) return true;
    return settleUnsavedChanges();
  },
  reset: (activeId) => {
    if (activeId !== null) useDocumentStore.getState().closeIfNotInRepository(activeId);
  },
});
