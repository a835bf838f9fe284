// What a click on a link inside a note does: an anchor scrolls the open note, a link to another
// note opens it on the documents page once the repository's list shows it exists, a wiki link
// opens the note of that name beside the open one, and web and mail addresses open with the
// system. The rendered view, the editors and the document-wide click listener all come here.
import { showNotice } from "../components/notice";
import { preferEditHandle } from "../documents/documentHandles";
import { translateCurrent } from "../i18n/locales";
import { openAddressExternally } from "../lib/commands/opener";
import { useDataSourceStore } from "../stores/dataSourceStore";
import { useDocumentStore } from "../stores/documentStore";
import { navigateToDocument } from "./navigation";
import {
  EXTERNAL_SCHEME,
  completeDocumentLink,
  isDocumentLink,
  linkPathPart,
  resolveAgainstNote,
  wikiTargetFile,
} from "./linkTargets";

export { isDocumentLink };

const REPEAT_CLICK_MS = 400;

const comparablePath = (path: string) => path.replace(/\\/g, "/").toLowerCase();

/**
 * Whether the repository lists the note at `target`. Without a repository configuration, or when
 * the list cannot be loaded, it is assumed to exist (the open then reports what is wrong);
 * a note missing from a loaded list gets an error notice.
 */
async function noteExists(target: string): Promise<boolean> {
  const store = useDataSourceStore.getState();
  if (!store.config) return true;
  if (!store.lists.docs.loaded) {
    await store.loadList("docs");
    if (!useDataSourceStore.getState().lists.docs.loaded) return true;
  }
  const wanted = comparablePath(target);
  if (useDataSourceStore.getState().lists.docs.entries.some((entry) => comparablePath(entry.path) === wanted)) return true;
  showNotice(translateCurrent("docs.linkMissing", { target }), "error");
  return false;
}

/**
 * Opens the note that a relative href names, next to the open note and from the same source.
 * Without an open note with a path there is nothing to resolve against: an info notice says so.
 */
export async function openRelativeDocument(href: string): Promise<void> {
  const { path, source } = useDocumentStore.getState();
  if (!path) {
    showNotice(translateCurrent("docs.linkNoReference", { href }));
    return;
  }
  const target = resolveAgainstNote(path, linkPathPart(completeDocumentLink(href)));
  if (await noteExists(target)) navigateToDocument({ path: target, source });
}

/** Opens the note a wiki link names, looked up in the open note's folder. */
export async function openWikiTarget(target: string): Promise<void> {
  const file = wikiTargetFile(target);
  if (file !== null) await openRelativeDocument(file);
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
