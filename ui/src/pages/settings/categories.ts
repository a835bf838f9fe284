// The settings categories, their icons and the editions that show them. The page of each is
// chosen by SettingsPage.
import { isInEdition, type Edition } from "../../common/edition";
import type { IconRole } from "../../components/icons";

export interface SettingsCategory {
  key: string;
  labelKey: string;
  icon: IconRole;
  descriptionKey: string;
  /** Absent or empty: every edition. */
  editions?: readonly Edition[];
  /** Never shown. */
  hidden?: boolean;
}

const category = (
  key: string,
  icon: IconRole,
  options: Pick<SettingsCategory, "editions" | "hidden"> = {},
): SettingsCategory => ({
  key,
  labelKey: `settings.categories.${key}.label`,
  icon,
  descriptionKey: `settings.categories.${key}.description`,
  ...options,
});

const LLM_ONLY = { editions: ["llm"] } as const;

export const SETTINGS_CATEGORIES: readonly SettingsCategory[] = [
  category("general", "sliders", LLM_ONLY),
  category("llm", "bot", LLM_ONLY),
  category("embedding", "vector", LLM_ONLY),
  category("image", "image", LLM_ONLY),
  category("source", "globe", LLM_ONLY),
  category("data", "database"),
  category("network", "network", LLM_ONLY),
  category("watch", "folderSync", LLM_ONLY),
  category("schedule", "clock", LLM_ONLY),
  category("mineru", "fileScan", LLM_ONLY),
  category("api", "api", { hidden: true }),
  category("output", "language", LLM_ONLY),
  category("ui", "palette"),
  category("maintenance", "wrench", LLM_ONLY),
  category("changelog", "history"),
  category("about", "info"),
];

/** The categories this build shows, in table order. */
export function visibleCategories(): SettingsCategory[] {
  return SETTINGS_CATEGORIES.filter((entry) => !entry.hidden && isInEdition(entry));
}

/** The category whose key is `activeKey`, else the first visible one; the choice is not stored. */
export function shownCategory(activeKey: string): SettingsCategory {
  const visible = visibleCategories();
  return visible.find((entry) => entry.key === activeKey) ?? visible[0];
}
