// Preview of the folder watch: extraction switches and limits, the allowed file types and the
// exclusion rules.
import { useState } from "react";
import { useTranslate } from "../../../i18n/I18nProvider";
import { Field, Section, SwitchRow } from "../controls";
import { CheckBox, NumberInput, PreviewNotice, TextArea } from "./previewControls";

// Extensions are written the same in every language; the groups' names come from the catalogue.
const FILE_TYPE_GROUPS: ReadonlyArray<{ key: string; extensions: string[]; checked: string[] }> = [
  {
    key: "documents",
    extensions: [".md", ".mdx", ".txt", ".org", ".pdf", ".doc", ".docx", ".docm", ".odt", ".rtf", ".epub", ".mobi"],
    checked: [".md", ".mdx", ".txt", ".pdf", ".doc", ".docx", ".odt"],
  },
  { key: "presentations", extensions: [".ppt", ".pps", ".pot", ".pptx", ".pptm", ".ppsx", ".ppsm", ".odp"], checked: [".pptx"] },
  { key: "spreadsheets", extensions: [".xls", ".xlsx", ".xlsm", ".xlsb", ".ods", ".csv"], checked: [".xls", ".xlsx"] },
  { key: "web", extensions: [".html", ".htm"], checked: [] },
  { key: "data", extensions: [".json", ".yaml", ".yml", ".xml"], checked: [] },
];

const INITIAL_CHECKED = new Set(FILE_TYPE_GROUPS.flatMap((group) => group.checked));

const EXCLUSION_DEFAULTS = {
  folders: ".git, .svn, .hg, .obsidian, .idea, .vscode, node_modules, .cache, __pycache__",
  extensions: "tmp, temp, bak, swp, part, partial, crdownload, exe, dll, so, dylib, bin, iso, dmg",
  patterns: "~$*, ~lock.*#, *.draft.*, draft-*, *.private.*",
};

export function WatchPreviewPage() {
  const t = useTranslate();
  const [switches, setSwitches] = useState({ watch: false, keepMarkdown: false, autoExtract: false });
  const [parseWorkers, setParseWorkers] = useState(2);
  const [extractWorkers, setExtractWorkers] = useState(1);
  const [checked, setChecked] = useState<ReadonlySet<string>>(INITIAL_CHECKED);
  const [maxSize, setMaxSize] = useState(100);
  const [exclusions, setExclusions] = useState(EXCLUSION_DEFAULTS);
  const toggle = (key: keyof typeof switches) => (on: boolean) => setSwitches({ ...switches, [key]: on });
  const switchRow = (key: keyof typeof switches) => ({
    title: t(`settings.preview.watch.${key}`),
    hint: t(`settings.preview.watch.${key}Hint`),
    label: t(`settings.preview.watch.${key}`),
    checked: switches[key],
    onChange: toggle(key),
  });
  const setExtension = (extension: string, on: boolean) => {
    const next = new Set(checked);
    if (on) next.add(extension);
    else next.delete(extension);
    setChecked(next);
  };
  const exclusion = (key: keyof typeof EXCLUSION_DEFAULTS) => (
    <Field label={t(`settings.preview.watch.exclude.${key}`)} htmlFor={`preview-exclude-${key}`} hint={t(`settings.preview.watch.exclude.${key}Hint`)}>
      <TextArea id={`preview-exclude-${key}`} value={exclusions[key]} onChange={(value) => setExclusions({ ...exclusions, [key]: value })} />
    </Field>
  );

  return (
    <div className="flex flex-col gap-4">
      <PreviewNotice />
      <Section title={t("settings.categories.watch.label")}>
        <div className="flex flex-col gap-4">
          <SwitchRow {...switchRow("watch")} />
          <Field label={t("settings.preview.watch.parseWorkers")} htmlFor="preview-parse-workers" hint={t("settings.preview.watch.parseWorkersHint")}>
            <NumberInput id="preview-parse-workers" value={parseWorkers} onChange={setParseWorkers} />
          </Field>
          <Field label={t("settings.preview.watch.extractWorkers")} htmlFor="preview-extract-workers" hint={t("settings.preview.watch.extractWorkersHint")}>
            <NumberInput id="preview-extract-workers" value={extractWorkers} onChange={setExtractWorkers} />
          </Field>
          <SwitchRow {...switchRow("keepMarkdown")} />
          <SwitchRow {...switchRow("autoExtract")} />
        </div>
      </Section>
      <Section title={t("settings.preview.watch.fileTypes")} hint={t("settings.preview.watch.fileTypesHint")}>
        <div className="flex flex-col gap-3">
          {FILE_TYPE_GROUPS.map((group) => (
            <div key={group.key}>
              <p className="mb-1 text-sm font-medium">{t(`settings.preview.watch.groups.${group.key}`)}</p>
              <div className="flex flex-wrap gap-1.5">
                {group.extensions.map((extension) => (
                  <CheckBox key={extension} boxed label={extension} checked={checked.has(extension)} onChange={(on) => setExtension(extension, on)} />
                ))}
              </div>
            </div>
          ))}
        </div>
      </Section>
      <Section title={t("settings.preview.watch.rules")}>
        <div className="flex flex-col gap-4">
          <Field label={t("settings.preview.watch.maxSize")} htmlFor="preview-max-size">
            <NumberInput id="preview-max-size" min={1} value={maxSize} onChange={setMaxSize} />
          </Field>
          {exclusion("folders")}
          {exclusion("extensions")}
          {exclusion("patterns")}
        </div>
      </Section>
    </div>
  );
}
