// Preview of the research sources: the source mode, the local AnyTXT search and the web search
// providers.
import { useState } from "react";
import { useTranslate } from "../../../i18n/I18nProvider";
import { Switch } from "../../../components/controls";
import { Field, Section, SwitchRow } from "../controls";
import { ButtonGroup, PreviewNotice, TextInput } from "./previewControls";

type SourceMode = "web" | "anytxt" | "both";

// Provider names are product names, the same in every language.
const PROVIDERS: ReadonlyArray<{ key: string; name: string; configured?: boolean }> = [
  { key: "ollama", name: "Ollama" },
  { key: "tavily", name: "Tavily" },
  { key: "serpapi", name: "SerpApi" },
  { key: "searxng", name: "SearXNG" },
  { key: "firecrawl", name: "Firecrawl", configured: true },
  { key: "brave", name: "Brave Search" },
  { key: "bocha", name: "Bocha Search" },
];

const ANYTXT_DEFAULTS = { endpoint: "http://127.0.0.1:9920", maxResults: "20", folders: "", extensions: "*" };

export function SourcePreviewPage() {
  const t = useTranslate();
  const [mode, setMode] = useState<SourceMode>("web");
  const [anytxt, setAnytxt] = useState(false);
  const [fields, setFields] = useState(ANYTXT_DEFAULTS);
  const [enabled, setEnabled] = useState<Record<string, boolean>>({});
  const field = (key: keyof typeof ANYTXT_DEFAULTS) => ({
    id: `preview-anytxt-${key}`,
    value: fields[key],
    onChange: (value: string) => setFields({ ...fields, [key]: value }),
  });

  return (
    <div className="flex flex-col gap-4">
      <PreviewNotice />
      <Section title={t("settings.preview.source.modeTitle")} hint={t("settings.preview.source.modeDescription")}>
        <ButtonGroup<SourceMode>
          label={t("settings.preview.source.modeTitle")}
          value={mode}
          onChange={setMode}
          options={[
            { value: "web", label: t("settings.preview.source.modeWeb") },
            { value: "anytxt", label: "AnyTXT" },
            { value: "both", label: t("settings.preview.source.modeBoth") },
          ]}
        />
      </Section>
      <Section title={t("settings.preview.source.anytxtTitle")} hint={t("settings.preview.source.anytxtDescription")}
        action={<Switch checked={anytxt} onChange={setAnytxt} label={t("settings.preview.source.anytxtTitle")} />}>
        <div className="grid grid-cols-2 gap-4">
          <Field label={t("settings.preview.source.endpoint")} htmlFor="preview-anytxt-endpoint">
            <TextInput {...field("endpoint")} />
          </Field>
          <Field label={t("settings.preview.source.maxResults")} htmlFor="preview-anytxt-maxResults">
            <TextInput {...field("maxResults")} />
          </Field>
          <Field label={t("settings.preview.source.folders")} htmlFor="preview-anytxt-folders">
            <TextInput {...field("folders")} placeholder={t("settings.preview.source.foldersPlaceholder")} />
          </Field>
          <Field label={t("settings.preview.source.extensions")} htmlFor="preview-anytxt-extensions">
            <TextInput {...field("extensions")} />
          </Field>
        </div>
        <p className="mt-3 text-xs text-ink-muted">{t("settings.preview.source.anytxtNote")}</p>
      </Section>
      <Section title={t("settings.preview.source.providersTitle")}>
        <div className="flex flex-col gap-3">
          {PROVIDERS.map((provider) => (
            <div key={provider.key} className="flex items-center gap-2">
              <div className="min-w-0 flex-1">
                <SwitchRow
                  title={provider.name}
                  hint={t(`settings.preview.source.providers.${provider.key}`)}
                  checked={enabled[provider.key] ?? false}
                  onChange={(on) => setEnabled({ ...enabled, [provider.key]: on })}
                  label={t("settings.preview.source.enableProvider", { name: provider.name })}
                />
              </div>
              {provider.configured && (
                <span className="order-first rounded bg-accent/15 px-1.5 text-xs text-accent-strong">{t("settings.preview.source.configured")}</span>
              )}
            </div>
          ))}
        </div>
      </Section>
    </div>
  );
}
