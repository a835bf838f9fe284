// What a click on a link inside a note does: an anchor scrolls the open note, a link to another
// note opens it on the documents page once the repository's list shows it exists, a wiki link
// opens the note of that name beside the open one or else the note the vault's link graph resolves
// it to, and web and mail addresses open with the system. The rendered view, the editors and the
// document-wide click listener all come here; a viewer window sets its own host for the note it
// shows.
import { showNotice } from "../common/notice";
import { preferEditHandle, scrollEveryViewToHeading } from "../documents/documentHandles";
import { requestHeading, sameNotePath } from "../documents/headingRequest";
import { translateCurrent } from "../i18n/locales";
import { openAddressExternally } from "../lib/commands/opener";
import type { VaultAnalysis } from "../lib/commands/vaultAnalysis";
import { notePathOf } from "../repository/notePaths";
import type { RepositoryView } from "../lib/commands/repositoryRecords";
import { useAnalysisStore } from "../stores/analysisStore";
import { currentRepository } from "../stores/dataSourceSelectors";
import { useDataSourceStore } from "../stores/dataSourceStore";
import { useDocumentStore, type DocumentSource } from "../stores/documentStore";
import { navigateToDocument } from "../common/navigation";
import {
  EXTERNAL_SCHEME,
  completeDocumentLink,
  isDocumentLink,
  linkFragment,
  linkPathPart,
  resolveAgainstNote,
  wikiTargetFile,
} from "./linkTargets";
import { resolveWikiTarget, wikiLinkTarget } from "./wikiResolution";

export { isDocumentLink };

const REPEAT_CLICK_MS = 400;

const comparablePath = (path: string) => path.replace(/\\/g, "/").toLowerCase();

/** The note links are resolved against, and how the notes it links to are found and opened. */
export interface LinkHost {
  /** The open note, or null when there is none. */
  reference(): { path: string; source: DocumentSource } | null;
  /** The paths of the repository's notes, or null when they are not known (a link is then taken to exist). */
  listedNotes(): Promise<string[] | null>;
  /** The path of the note that the vault's link graph resolves a wiki-link target to, or null. */
  resolveWiki(target: string): Promise<string | null>;
  /** Shows the note at `path`, scrolled to the heading `fragment` names ("" or an unknown one: at its top). */
  open(path: string, source: DocumentSource, fragment: string): void;
}

/**
 * Shows a note on the documents page at the heading `fragment` names: the open note scrolls at
 * once; any other note scrolls once it is opened and laid out (see headingRequest).
 */
function openOnDocumentsPage(path: string, source: DocumentSource, fragment: string): void {
  const open = useDocumentStore.getState();
  if (open.path !== null && sameNotePath(open.path, path) && !open.opening) {
    if (fragment !== "") scrollEveryViewToHeading(fragment);
    return;
  }
  requestHeading(path, fragment);
  navigateToDocument({ path, source });
}

/**
 * The main window's: the note open on the documents page, the repository's note list, the
 * repository's stored link analysis, and the documents page to open notes on.
 */
const documentsPageHost: LinkHost = {
  reference: () => {
    const { path, source } = useDocumentStore.getState();
    return path ? { path, source } : null;
  },
  listedNotes: async () => {
    const store = useDataSourceStore.getState();
    if (!store.config) return null;
    if (!store.lists.docs.loaded) {
      await store.loadList("docs");
      if (!useDataSourceStore.getState().lists.docs.loaded) return null;
    }
    return useDataSourceStore.getState().lists.docs.entries.map((entry) => entry.path);
  },
  resolveWiki: async (target) => {
    const repository = currentRepository(useDataSourceStore.getState());
    if (!repository) return null;
    const analyses = useAnalysisStore.getState();
    return resolveInAnalysis(target, repository, analyses.currentAnalysis, () => {
      analyses.markStale();
      return analyses.currentAnalysis();
    });
  },
  open: openOnDocumentsPage,
};

let host: LinkHost = documentsPageHost;

/** Lets a window that shows a note of its own (a viewer window) resolve and open links itself. */
export function setLinkHost(windowHost: LinkHost): void {
  host = windowHost;
}

/**
 * The note that `target` names in the repository's link analysis, as a path to open. A target the
 * analysis does not resolve is looked up once more in a fresh one (`refreshed`), since the note may
 * have been added since.
 */
export async function resolveInAnalysis(
  target: string,
  repository: Pick<RepositoryView, "kind" | "local">,
  analysis: () => Promise<VaultAnalysis | null>,
  refreshed: () => Promise<VaultAnalysis | null> = analysis,
): Promise<string | null> {
  const wanted = wikiLinkTarget(target);
  const find = (result: VaultAnalysis | null) =>
    result ? resolveWikiTarget(wanted, result.files.map((file) => file.path)) : null;
  const found = find(await analysis()) ?? find(await refreshed());
  return found === null ? null : notePathOf(found, repository);
}

/** Whether the repository lists the note at `target` (true when the list is not known). */
async function noteListed(target: string): Promise<boolean> {
  const listed = await host.listedNotes();
  if (listed === null) return true;
  const wanted = comparablePath(target);
  return listed.some((path) => comparablePath(path) === wanted);
}

const reportMissing = (target: string) => showNotice(translateCurrent("docs.linkMissing", { target }), "error");

/** The open note, or nothing after saying that a relative link has nothing to resolve against. */
function referenceFor(href: string) {
  const reference = host.reference();
  if (!reference) showNotice(translateCurrent("docs.linkNoReference", { href }));
  return reference;
}

/**
 * Opens the note that a relative href names, next to the open note and from the same source, once
 * the repository lists it, at the heading its fragment names. Without an open note with a path there is nothing to resolve against:
 * an info notice says so.
 */
export async function openRelativeDocument(href: string): Promise<void> {
  const reference = referenceFor(href);
  if (!reference) return;
  const target = resolveAgainstNote(reference.path, linkPathPart(completeDocumentLink(href)));
  if (await noteListed(target)) host.open(target, reference.source, linkFragment(href));
  else reportMissing(target);
}

/**
 * Opens the note a wiki link names ("Target#Heading" at that heading): the one beside the open note
 * when the repository lists it, else the one the vault's link graph resolves the link to.
 */
export async function openWikiTarget(target: string): Promise<void> {
  const file = wikiTargetFile(target);
  if (file === null) return;
  const reference = referenceFor(file);
  if (!reference) return;
  const beside = resolveAgainstNote(reference.path, linkPathPart(completeDocumentLink(file)));
  const fragment = linkFragment(target);
  if (await noteListed(beside)) {
    host.open(beside, reference.source, fragment);
    return;
  }
  const resolved = await host.resolveWiki(target);
  if (resolved !== null) host.open(resolved, reference.source, fragment);
  else reportMissing(beside);
}

/** Opens a web, mail, phone or FTP address with the system; anything else is ignored. */
export async function openExternalUrl(href: string): Promise<void> {
  if (!EXTERNAL_SCHEME.test(href)) return;
  try {
    await openAddressExternally(href);
  } catch {
    // The system had no program for it: nothing the note's reader can act on.
  }
}

let lastActivation: { href: string; at: number } | null = null;

/**
 * Handles one clicked href: "#id" scrolls the open note to that heading, a note link opens the
 * note, anything else goes to the system. The same href again within 400 ms is a double click
 * and is ignored.
 */
export async function activateLink(rawHref: string): Promise<void> {
  const href = rawHref.trim();
  if (href === "") return;
  const now = Date.now();
  if (lastActivation && lastActivation.href === href && now - lastActivation.at < REPEAT_CLICK_MS) return;
  lastActivation = { href, at: now };

  if (href.startsWith("#")) preferEditHandle()?.scrollToHeading?.(href.slice(1));
  else if (isDocumentLink(href)) await openRelativeDocument(href);
  else await openExternalUrl(href);
}
