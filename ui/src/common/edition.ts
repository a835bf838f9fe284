// The edition switch: routes, navigation entries and settings categories name the editions
// they belong to.

export type Edition = "full" | "llm";

export const APP_EDITION: Edition = __APP_EDITION__;

export function isEdition(edition: Edition): boolean {
  return APP_EDITION === edition;
}

/** True for an item without an editions list, with an empty one, or with one naming this build's edition. */
export function isInEdition(item: { editions?: readonly Edition[] }): boolean {
  return !item.editions || item.editions.length === 0 || item.editions.includes(APP_EDITION);
}
