// The UI language the user chose, kept under "brenlo:locale". The back end keeps the same
// choice for its own messages; at each start its stored locale wins.
import { create } from "zustand";
import { isDesktopShell } from "../lib/invoke";
import { getAppLocale, setAppLocale } from "../lib/commands/app";
import { persisted } from "../common/persisted";
import { DEFAULT_LOCALE, setCurrentLocale, translateIn } from "./locales";
import type { MessageParams } from "./messageTree";

interface LocaleState {
  /** Any stored text is kept as it is; an unknown locale reads the Chinese texts. */
  locale: string;
  setLocale(locale: string): void;
  syncFromBackend(): Promise<void>;
  translate(key: string, params?: MessageParams): string;
}

export const useLocaleStore = create<LocaleState>()(
  persisted("brenlo:locale", (set, get) => ({
    locale: DEFAULT_LOCALE,

    setLocale: (locale) => {
      set({ locale });
      setCurrentLocale(locale);
      if (isDesktopShell()) setAppLocale(locale).catch(() => {});
    },

    syncFromBackend: async () => {
      if (!isDesktopShell()) return;
      let backendLocale: string;
      try {
        backendLocale = (await getAppLocale()) === "en-US" ? "en-US" : "zh-CN";
      } catch {
        return;
      }
      if (backendLocale !== get().locale) {
        set({ locale: backendLocale });
        setCurrentLocale(backendLocale);
      }
    },

    translate: (key, params) => translateIn(get().locale, key, params),
  })),
);

setCurrentLocale(useLocaleStore.getState().locale);
