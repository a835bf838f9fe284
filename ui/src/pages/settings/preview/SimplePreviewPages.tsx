// The one-panel preview pages of the "llm" edition: embedding, image, network, MinerU, output
// and maintenance. Their values start from the defaults each time a page is shown.
import { useState } from "react";
import { useTranslate } from "../../../i18n/I18nProvider";
import { Switch } from "../../../components/controls";
import { Field, Section, SwitchRow } from "../controls";
import { ButtonGroup, CheckBox, InactiveButton, PreviewNotice, TextInput, WarningBox } from "./previewControls";

export function EmbeddingPreviewPage() {
  const t = useTranslate();
  const [enabled, setEnabled] = useState(true);
  return (
    <div className="flex flex-col gap-4">
      <PreviewNotice />
      <Section title={t("settings.preview.embedding.title")} hint={t("settings.preview.embedding.description")}
        action={<Switch checked={enabled} onChange={setEnabled} label={t("settings.preview.embedding.title")} />} />
    </div>
  );
}

export function ImagePreviewPage() {
  const t = useTranslate();
  const [enabled, setEnabled] = useState(false);
  const action = (
    <div className="flex items-center gap-2">
      <span className="text-sm text-ink-muted">{t(enabled ? "settings.preview.image.on" : "settings.preview.image.off")}</span>
      <Switch checked={enabled} onChange={setEnabled} label={t("settings.preview.image.title")} />
    </div>
  );
  return (
    <div className="flex flex-col gap-4">
      <PreviewNotice />
      <Section title={t("settings.preview.image.title")} hint={t("settings.preview.image.description")} action={action} />
    </div>
  );
}

export function NetworkPreviewPage() {
  const t = useTranslate();
  const [proxy, setProxy] = useState(false);
  const [proxyUrl, setProxyUrl] = useState("");
  const [bypassLocal, setBypassLocal] = useState(true);
  const [ignoreTls, setIgnoreTls] = useState(false);
  return (
    <div className="flex flex-col gap-4">
      <PreviewNotice />
      <Section title={t("settings.categories.network.label")}>
        <div className="flex flex-col gap-4">
          <div className="flex items-center justify-between gap-4">
            <p className="text-sm font-medium">{t("settings.network.enableProxy")}</p>
            <Switch checked={proxy} onChange={setProxy} label={t("settings.network.enableProxy")} />
          </div>
          <Field label={t("settings.network.proxyUrl")} htmlFor="preview-proxy-url" hint={t("settings.network.proxyUrlHint")}>
            <TextInput id="preview-proxy-url" value={proxyUrl} onChange={setProxyUrl} placeholder={t("settings.data.proxyPlaceholder")} />
          </Field>
          <SwitchRow title={t("settings.network.bypassLocal")} hint={t("settings.network.bypassLocalHint")} checked={bypassLocal}
            onChange={setBypassLocal} label={t("settings.network.bypassLocal")} />
          <div className="flex items-center justify-between gap-4">
            <div>
              <p className="text-sm font-medium">{t("settings.network.ignoreTls")}</p>
              <p className="text-xs text-amber-600 dark:text-amber-400">{t("settings.network.ignoreTlsHint")}</p>
            </div>
            <Switch checked={ignoreTls} onChange={setIgnoreTls} label={t("settings.network.ignoreTls")} />
          </div>
        </div>
      </Section>
    </div>
  );
}

export function MineruPreviewPage() {
  const t = useTranslate();
  const [enabled, setEnabled] = useState(false);
  return (
    <div className="flex flex-col gap-4">
      <PreviewNotice />
      <Section title={t("settings.categories.mineru.title")}>
        <div className="flex flex-col gap-3">
          <WarningBox>{t("settings.preview.mineru.warning")}</WarningBox>
          <CheckBox label={t("settings.preview.mineru.enable")} checked={enabled} onChange={setEnabled} />
        </div>
      </Section>
    </div>
  );
}

// Each language is named in itself and in English, whatever the interface language.
const AI_LANGUAGES = ["简体中文 (Simplified Chinese)", "繁體中文 (Traditional Chinese)", "English", "日本語 (Japanese)"];
const HISTORY_LENGTHS = [2, 4, 6, 8, 10, 20].map((value) => ({ value, label: String(value) }));

export function OutputPreviewPage() {
  const t = useTranslate();
  const [language, setLanguage] = useState(AI_LANGUAGES[0]);
  const [history, setHistory] = useState(10);
  return (
    <div className="flex flex-col gap-4">
      <PreviewNotice />
      <Section title={t("settings.categories.output.label")}>
        <div className="flex flex-col gap-4">
          <Field label={t("settings.output.aiLanguage")} htmlFor="preview-ai-language" hint={t("settings.output.aiLanguageHint")}>
            <select id="preview-ai-language" className="rounded-md border border-hairline bg-canvas px-3 py-1.5 text-sm" value={language}
              onChange={(event) => setLanguage(event.target.value)}>
              {AI_LANGUAGES.map((name) => (
                <option key={name} value={name}>
                  {name}
                </option>
              ))}
            </select>
          </Field>
          <Field label={t("settings.output.historyLength")} hint={t("settings.output.historyLengthHint")}>
            <ButtonGroup<number> options={HISTORY_LENGTHS} value={history} onChange={setHistory} label={t("settings.output.historyLength")} />
          </Field>
          <p className="text-sm text-ink" data-testid="history-summary">
            {t("settings.output.historySummary", { count: history, turns: Math.round(history / 2) })}
          </p>
        </div>
      </Section>
    </div>
  );
}

const MAX_VERSIONS = 30;

export function MaintenancePreviewPage() {
  const t = useTranslate();
  const [recordHistory, setRecordHistory] = useState(false);
  const [versions, setVersions] = useState(10);
  return (
    <div className="flex flex-col gap-4">
      <PreviewNotice />
      <Section title={t("settings.maintenance.projectData")} hint={t("settings.maintenance.projectDataHint")}>
        <div className="flex flex-wrap gap-2">
          <InactiveButton>{t("settings.maintenance.rebuildIndex")}</InactiveButton>
          <InactiveButton>{t("settings.maintenance.exportProject")}</InactiveButton>
          <InactiveButton>{t("settings.maintenance.importProject")}</InactiveButton>
        </div>
      </Section>
      <Section title={t("settings.maintenance.fileHistory")} hint={t("settings.maintenance.fileHistoryHint")}>
        <div className="flex flex-col gap-3">
          <SwitchRow title={t("settings.maintenance.recordHistory")} hint={t("settings.maintenance.recordHistoryHint")}
            checked={recordHistory} onChange={setRecordHistory} label={t("settings.maintenance.recordHistory")} />
          <div className="flex items-baseline justify-between text-sm">
            <label htmlFor="preview-keep-versions" className="font-medium">{t("settings.maintenance.keepVersions")}</label>
            <span>{`${versions} / ${MAX_VERSIONS}`}</span>
          </div>
          <input id="preview-keep-versions" type="range" min={0} max={MAX_VERSIONS} value={versions}
            onChange={(event) => setVersions(Number(event.target.value))} />
          <p className="text-xs text-ink-muted">{t("settings.maintenance.keepVersionsHint")}</p>
          <p className="text-sm text-ink-muted">{t("settings.maintenance.historyUsage")}</p>
          <div>
            <InactiveButton>{t("settings.maintenance.clearHistory")}</InactiveButton>
          </div>
        </div>
      </Section>
      <Section title={t("settings.maintenance.detectDuplicates")} hint={t("settings.maintenance.detectDuplicatesHint")}>
        <InactiveButton>{t("settings.maintenance.scanDuplicates")}</InactiveButton>
      </Section>
    </div>
  );
}
