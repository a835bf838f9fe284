// The update check as the pages see it: the user's choice of automatic checks, the last answer
// and when it came (both kept across restarts under "brenlo:update-prefs"), whether a check runs,
// and the last failure. Actions never reject; failures become `error` and an error notice.
import { create } from "zustand";
import { errorMessage } from "../lib/invoke";
import { checkForUpdate, openUpdatePageUrl, type UpdateCheckView } from "../lib/commands/update";
import { APP_EDITION } from "../common/edition";
import { showNotice } from "../common/notice";
import { translateCurrent } from "../i18n/locales";
import { persisted } from "../common/persisted";

/** The shortest time between the last successful check and an unforced one (24 hours). */
export const AUTO_CHECK_INTERVAL_MS = 86_400_000;

interface UpdatePrefs {
  autoCheck: boolean;
  /** ISO 8601 time of the last successful check, from this machine's clock. */
  lastCheckedAt: string | null;
  lastResult: UpdateCheckView | null;
}

interface UpdateState extends UpdatePrefs {
  checking: boolean;
  error: string | null;
  setAutoCheck(value: boolean): void;
  /** The new answer; null when a check was running, the last one is too recent (unforced), or it failed. */
  check(force?: boolean): Promise<UpdateCheckView | null>;
  openUpdatePage(): Promise<void>;
}

const INITIAL_PREFS: UpdatePrefs = { autoCheck: false, lastCheckedAt: null, lastResult: null };

function checkedRecently(lastCheckedAt: string | null): boolean {
  if (!lastCheckedAt) return false;
  const elapsed = Date.now() - Date.parse(lastCheckedAt);
  // A stamp that does not parse gives NaN and never holds a check back; one in the future does.
  return Number.isFinite(elapsed) && elapsed < AUTO_CHECK_INTERVAL_MS;
}

export const useUpdateStore = create<UpdateState>()(
  persisted(
    "brenlo:update-prefs",
    (set, get) => {
      const fail = (failure: unknown) => {
        const message = errorMessage(failure);
        set({ error: message });
        showNotice(message, "error");
      };

      return {
        ...INITIAL_PREFS,
        checking: false,
        error: null,

        setAutoCheck: (value) => set({ autoCheck: value }),

        check: async (force = false) => {
          if (get().checking) return null;
          if (!force && checkedRecently(get().lastCheckedAt)) return null;
          set({ checking: true, error: null });
          let view: UpdateCheckView;
          try {
            view = await checkForUpdate(APP_EDITION);
          } catch (failure) {
            set({ checking: false });
            fail(failure);
            return null;
          }
          set({ checking: false, error: null, lastResult: view, lastCheckedAt: new Date().toISOString() });
          if (!force && view.hasUpdate) {
            showNotice(translateCurrent("settings.about.updateAvailableToast", { version: view.latestVersion }), "info");
          }
          return view;
        },

        openUpdatePage: async () => {
          const pageUrl = get().lastResult?.download?.pageUrl;
          if (!pageUrl) return;
          try {
            await openUpdatePageUrl(pageUrl);
          } catch (failure) {
            fail(failure);
          }
        },
      };
    },
    ({ autoCheck, lastCheckedAt, lastResult }) => ({ autoCheck, lastCheckedAt, lastResult }),
  ),
);
