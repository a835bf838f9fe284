// Gives every component the current locale and its translate function.
import { createContext, useContext, useEffect, useMemo, type ReactNode } from "react";
import { translateIn, setCurrentLocale } from "./locales";
import { useLocaleStore } from "./localeStore";
import type { MessageParams } from "./messageTree";

export type Translate = (key: string, params?: MessageParams) => string;

interface I18nValue {
  locale: string;
  setLocale(locale: string): void;
  t: Translate;
}

const I18nContext = createContext<I18nValue | null>(null);

export function I18nProvider({ children }: { children: ReactNode }) {
  const locale = useLocaleStore((state) => state.locale);
  const setLocale = useLocaleStore((state) => state.setLocale);

  useEffect(() => {
    setCurrentLocale(locale);
    document.documentElement.lang = locale;
  }, [locale]);

  // A new `t` per locale makes every translating component show the new texts at once.
  const value = useMemo<I18nValue>(
    () => ({ locale, setLocale, t: (key, params) => translateIn(locale, key, params) }),
    [locale, setLocale],
  );
  return <I18nContext.Provider value={value}>{children}</I18nContext.Provider>;
}

export function useI18n(): I18nValue {
  const value = useContext(I18nContext);
  if (!value) throw new Error("useI18n 必须在 <I18nProvider> 内使用");
  return value;
}

export function useTranslate(): Translate {
  return useI18n().t;
}
