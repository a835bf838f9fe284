// Preview of scheduled imports: the switch, the watched folder and the scan interval.
import { useState } from "react";
import { useTranslate } from "../../../i18n/I18nProvider";
import { Icon } from "../../../components/Icon";
import { Field, Section, SwitchRow } from "../controls";
import { InactiveButton, NumberInput, PreviewNotice, TextInput, WarningBox } from "./previewControls";

const SAMPLE_FOLDER = "~/Documents/knowledge/raw/sources";

export function SchedulePreviewPage() {
  const t = useTranslate();
  const [enabled, setEnabled] = useState(false);
  const [folder, setFolder] = useState(SAMPLE_FOLDER);
  const [scanInterval, setScanInterval] = useState(60);
  return (
    <div className="flex flex-col gap-4">
      <PreviewNotice />
      <Section title={t("settings.categories.schedule.label")}>
        <div className="flex flex-col gap-4">
          <SwitchRow title={t("settings.preview.schedule.enable")} hint="" label={t("settings.preview.schedule.enable")} checked={enabled} onChange={setEnabled} />
          <div className="flex flex-col gap-1">
            <label htmlFor="preview-schedule-folder" className="text-sm font-medium">{t("settings.preview.schedule.folders")}</label>
            <div className="flex gap-2">
              <TextInput id="preview-schedule-folder" value={folder} onChange={setFolder} />
              <InactiveButton>
                <Icon name="folder" className="h-4 w-4" />
                <span className="sr-only">{t("settings.preview.schedule.pickFolder")}</span>
              </InactiveButton>
            </div>
            <p className="text-xs text-ink-muted">{t("settings.preview.schedule.foldersHint")}</p>
          </div>
          <WarningBox>{t("settings.preview.schedule.insideProject")}</WarningBox>
          <Field label={t("settings.preview.schedule.interval")} htmlFor="preview-schedule-interval" hint={t("settings.preview.schedule.intervalHint")}>
            <NumberInput id="preview-schedule-interval" min={1} value={scanInterval} onChange={setScanInterval} />
          </Field>
          <div className="flex items-center gap-3">
            <InactiveButton>{t("settings.preview.schedule.scanNow")}</InactiveButton>
            <span className="text-sm text-ink-muted">{t("settings.preview.schedule.lastScan")}</span>
          </div>
        </div>
      </Section>
    </div>
  );
}
