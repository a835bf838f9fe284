// The route "/settings": the page of the chosen category, titled and described by it. The "llm"
// edition adds the LLM settings and the preview pages of the AI features still to come.
import type { ComponentType } from "react";
import { useTranslate } from "../../i18n/I18nProvider";
import { PageShell } from "../../components/PageShell";
import { useLayoutStore } from "../../stores/layoutStore";
import { AboutPage } from "./about/AboutPage";
import { shownCategory } from "./categories";
import { ChangelogPage } from "./ChangelogPage";
import { DataSettingsPage } from "./DataSettingsPage";
import { GeneralSettingsPage } from "./GeneralSettingsPage";
import { InterfaceSettingsPage } from "./InterfaceSettingsPage";
import { LlmSettingsPage } from "./llm/LlmSettingsPage";
import {
  EmbeddingPreviewPage,
  ImagePreviewPage,
  MaintenancePreviewPage,
  MineruPreviewPage,
  NetworkPreviewPage,
  OutputPreviewPage,
} from "./preview/SimplePreviewPages";
import { SchedulePreviewPage } from "./preview/SchedulePreviewPage";
import { SourcePreviewPage } from "./preview/SourcePreviewPage";
import { WatchPreviewPage } from "./preview/WatchPreviewPage";

const PAGES: Partial<Record<string, ComponentType>> = {
  general: GeneralSettingsPage,
  llm: LlmSettingsPage,
  embedding: EmbeddingPreviewPage,
  image: ImagePreviewPage,
  source: SourcePreviewPage,
  network: NetworkPreviewPage,
  watch: WatchPreviewPage,
  schedule: SchedulePreviewPage,
  mineru: MineruPreviewPage,
  output: OutputPreviewPage,
  maintenance: MaintenancePreviewPage,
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
