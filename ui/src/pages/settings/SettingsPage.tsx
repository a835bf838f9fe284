// The route "/settings": the page of the chosen category, titled and described by it. The AI
// subsystem's categories of the "llm" edition show their title until their pages exist.
import type { ComponentType } from "react";
import { useTranslate } from "../../i18n/I18nProvider";
import { PageShell } from "../../components/PageShell";
import { useLayoutStore } from "../../stores/layoutStore";
import { AboutPage } from "../about/AboutPage";
import { shownCategory } from "./categories";
import { ChangelogPage } from "./ChangelogPage";
import { DataSettingsPage } from "./DataSettingsPage";
import { GeneralSettingsPage } from "./GeneralSettingsPage";
import { InterfaceSettingsPage } from "./InterfaceSettingsPage";

const PAGES: Partial<Record<string, ComponentType>> = {
  general: GeneralSettingsPage,
  data: DataSettingsPage,
  ui: InterfaceSettingsPage,
  changelog: ChangelogPage,
  about: AboutPage,
};

export function SettingsPage() {
  const t = useTranslate();
  const active = useLayoutStore((state) => state.activeSettingCategory);
  const category = shownCategory(active);
  const Page = PAGES[category.key];
  return (
    <PageShell title={t(category.labelKey)} description={t(category.descriptionKey)}>
      {Page && <Page key={category.key} />}
    </PageShell>
  );
}
