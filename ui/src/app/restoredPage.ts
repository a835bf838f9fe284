// A page whose web process was ended (past the memory limit, or for any other reason) is loaded
// again by the shell where it was, with "restored=<why>" in its address. The page says why, in its
// language, once: the parameter leaves the address at start, so that a later reload says nothing.
import { showNotice } from "../common/notice";
import { useLocaleStore } from "../i18n/localeStore";

const PARAMETER = "restored";
const NOTICE_MS = 10_000;

const NOTICE_OF_REASON: Record<string, string> = {
  memory: "window.restoredAfterMemoryLimit",
  ended: "window.restoredAfterEnd",
};

/** The catalogue key of the notice the page owes, taken out of its address; null when it owes none. */
function takeRestoredNotice(): string | null {
  const address = new URL(window.location.href);
  const reason = address.searchParams.get(PARAMETER);
  if (reason === null) return null;
  address.searchParams.delete(PARAMETER);
  window.history.replaceState(window.history.state, "", address.href);
  return NOTICE_OF_REASON[reason] ?? NOTICE_OF_REASON.ended;
}

/** Shows the notice a page loaded again owes, once `languageKnown` has settled. */
export async function announceRestoredPage(languageKnown: Promise<void>): Promise<void> {
  const notice = takeRestoredNotice();
  if (notice === null) return;
  await languageKnown.catch(() => {});
  showNotice(useLocaleStore.getState().translate(notice), "error", NOTICE_MS);
}
