// The two UI locales, their catalogues and the lookup with its fallbacks.
import { enUS } from "./catalogues/en-US";
import { zhCN } from "./catalogues/zh-CN";
import { interpolate, lookupMessage, type MessageParams, type MessageTree } from "./messageTree";

export type Locale = "zh-CN" | "en-US";

export const DEFAULT_LOCALE: Locale = "zh-CN";

export const LOCALE_OPTIONS: ReadonlyArray<{ value: Locale; label: string }> = [
  { value: "zh-CN", label: "简体中文" },
  { value: "en-US", label: "English" },
];

export const CATALOGUES: Record<Locale, MessageTree> = { "zh-CN": zhCN, "en-US": enUS };

/**
 * The text of `key` in `locale`, else in Chinese, else the key itself (unfilled). A locale
 * without a catalogue reads the Chinese texts.
 */
export function translateIn(locale: string, key: string, params?: MessageParams): string {
  const text =
    lookupMessage((CATALOGUES as Record<string, MessageTree>)[locale], key) ?? lookupMessage(CATALOGUES[DEFAULT_LOCALE], key);
  return text === undefined ? key : interpolate(text, params);
}

// The locale for code outside the component tree (store actions, notices).
let currentLocale: string = DEFAULT_LOCALE;

export function setCurrentLocale(locale: string): void {
  currentLocale = locale;
}

export function getCurrentLocale(): string {
  return currentLocale;
}

export function translateCurrent(key: string, params?: MessageParams): string {
  return translateIn(currentLocale, key, params);
}
