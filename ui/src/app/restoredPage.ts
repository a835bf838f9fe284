// A page whose web process was ended (past the memory limit, or for any other reason) is loaded
// again by the shell where it was, with "restored=<why>" in its address. The page says why, in its
// language, once: the parameter leaves the address at start, so that a later reload says nothing.
import { showNotice } from "../common/notice";
import { useLocaleStore } from "../i18n/localeStore";
import { notePageStart } from "../stores/unsavedNoteRestore";

const PARAMETER = "restored";
const NOTICE_MS = 10_000;

const NOTICE_OF_REASON: Record<string, string> = {
  memory: "window.restoredAfterMemoryLimit",
  ended: "window.restoredAfterEnd",
};

/** Why the page was loaded again, taken out of its address; null for a page simply started. */
function takeRestoredReason(): string | null {
  const address = new URL(window.location.href);
  const reason = address.searchParams.get(PARAMETER);
  if (reason === null) return null;
  address.searchParams.delete(PARAMETER);
  window.history.replaceState(window.history.state, "", address.href);
  return reason;
}

/** Shows the notice a page loaded again owes, once `languageKnown` has settled. */
export async function announceRestoredPage(languageKnown: Promise<void>): Promise<void> {
  const reason = takeRestoredReason();
  notePageStart(reason);
  if (reason === null) return;
  const notice = NOTICE_OF_REASON[reason] ?? NOTICE_OF_REASON.ended;
  await languageKnown.catch(() => {});
  showNotice(useLocaleStore.getState().translate(notice), "error", NOTICE_MS);
}
