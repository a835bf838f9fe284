// The texts of the mind-map editor frame. The frame runs outside the component tree and shows
// what the page sends it: the catalogue's `mindmap.editor` namespace in the current language.
import type { Translate } from "../../i18n/I18nProvider";
import { CATALOGUES, DEFAULT_LOCALE } from "../../i18n/locales";
import type { MessageTree } from "../../i18n/messageTree";

const NAMESPACE = ["mindmap", "editor"];

/** The namespace's texts through `t`, shaped as in the catalogue (the default locale holds every key). */
export function editorLabels(t: Translate): MessageTree {
  const walk = (tree: MessageTree, prefix: string): MessageTree =>
    Object.fromEntries(
      Object.entries(tree).map(([segment, value]) => {
        const key = `${prefix}.${segment}`;
        return [segment, typeof value === "string" ? t(key) : walk(value, key)];
      }),
    );
  const namespace = NAMESPACE.reduce<MessageTree>((tree, segment) => tree[segment] as MessageTree, CATALOGUES[DEFAULT_LOCALE]);
  return walk(namespace, NAMESPACE.join("."));
}
