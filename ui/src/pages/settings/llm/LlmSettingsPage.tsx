// The settings page of the category "llm": provider, endpoint, key, models, context window,
// sampling and time-out, with save and the connection test. The key never comes back from the
// back end: the page shows only its hint and sends a key only when one is typed.
import { useCallback, useEffect, useState, type ReactNode } from "react";
import { useTranslate } from "../../../i18n/I18nProvider";
import { errorMessage } from "../../../lib/invoke";
import {
  getLlmConfig,
  setLlmConfig,
  testLlmConnection,
  type LlmConfigInput,
  type LlmConfigView,
} from "../../../lib/commands/ai";
import { BUTTON_CLASS, INPUT_CLASS, PRIMARY_BUTTON_CLASS } from "../../../components/controls";
import { ModelErrorText, ModelSetupNotice } from "../../../components/ModelNotices";
import { connectionTestGap, type ModelSetupGap } from "../../../lib/modelReadiness";
import { Field, Section } from "../controls";
import { ContextWindowControl } from "./ContextWindowControl";
import { applyPreset, currentPreset, formFromView } from "./llmForm";

/** The outcome of save or test: a text, or the gap that kept the test from asking the model. */
type Status = { ok: boolean; text: string } | { ok: false; gap: ModelSetupGap };

function StatusLine({ status }: { status: Status | null }) {
  if (!status) return null;
  if ("gap" in status) {
    return (
      <p className="text-sm text-amber-700 dark:text-amber-400">
        <ModelSetupNotice place="test" gap={status.gap} linkToSettings={false} />
      </p>
    );
  }
  return (
    <div role="status" className={`text-sm ${status.ok ? "text-accent-strong" : "text-red-600 dark:text-red-400"}`}>
      {status.ok ? status.text : <ModelErrorText text={status.text} />}
    </div>
  );
}

function NoteBox({ children }: { children: ReactNode }) {
  return <div className="rounded-md border border-hairline bg-canvas px-3 py-2 text-sm text-ink-muted">{children}</div>;
}

interface NumberFieldProps {
  id: string;
  label: string;
  min: number;
  max: number;
  step?: number;
  value: number;
  onChange(value: number): void;
}

// Numbers go to the back end as typed; it clamps them into range.
function NumberField({ id, label, value, onChange, ...range }: NumberFieldProps) {
  return (
    <Field label={label} htmlFor={id}>
      <input
        id={id}
        type="number"
        {...range}
        className={INPUT_CLASS}
        value={value}
        onChange={(event) => onChange(event.target.value === "" ? 0 : Number(event.target.value))}
      />
    </Field>
  );
}

export function LlmSettingsPage() {
  const t = useTranslate();
  const [view, setView] = useState<LlmConfigView | null>(null);
  const [form, setForm] = useState<LlmConfigInput | null>(null);
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState<Status | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);

  const load = useCallback(async () => {
    setLoadError(null);
    try {
      const loaded = await getLlmConfig();
      setView(loaded);
      setForm(formFromView(loaded));
    } catch (thrown) {
      setLoadError(errorMessage(thrown));
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  if (!view || !form) {
    if (loadError === null) return <p className="text-sm text-ink-muted">{t("ai.settings.loading")}</p>;
    return (
      <div className="flex items-center gap-3">
        <p role="alert" className="text-sm text-red-600 dark:text-red-400">
          {loadError}
        </p>
        <button type="button" className={BUTTON_CLASS} onClick={() => void load()}>
          {t("common.retry")}
        </button>
      </div>
    );
  }

  const preset = currentPreset(view.presets, form.provider);
  const viaCli = preset.transport === "cli";
  const update = (changes: Partial<LlmConfigInput>) => setForm({ ...form, ...changes });

  const save = async () => {
    const saved = await setLlmConfig(form);
    setView(saved);
    setForm(formFromView(saved));
    return saved;
  };
  const run = async (work: () => Promise<Status>) => {
    setBusy(true);
    try {
      setStatus(await work());
    } catch (thrown) {
      setStatus({ ok: false, text: errorMessage(thrown) });
    } finally {
      setBusy(false);
    }
  };
  const onSave = () =>
    run(async () => {
      await save();
      return { ok: true, text: t("ai.settings.saved") };
    });
  // The test always tries the settings on the screen: they are saved first. Settings that cannot
  // reach a model are not tried: the line says what to fill in.
  const onTest = () =>
    run(async (): Promise<Status> => {
      const gap = connectionTestGap(await save());
      if (gap !== null) return { ok: false, gap };
      const answer = await testLlmConnection();
      return { ok: answer.ok, text: answer.message };
    });

  return (
    <div className="flex flex-col gap-5">
      <Section title={t("ai.settings.connection")}>
        <div className="flex flex-col gap-4">
          <Field label={t("ai.settings.provider")} htmlFor="llm-provider" hint={preset.hint || undefined}>
            <select
              id="llm-provider"
              className={INPUT_CLASS}
              value={preset.id}
              onChange={(event) => {
                const chosen = view.presets.find((entry) => entry.id === event.target.value);
                if (!chosen) return;
                setForm(applyPreset(form, chosen));
                setStatus(null);
              }}
            >
              {view.presets.map((entry) => (
                <option key={entry.id} value={entry.id}>
                  {entry.label}
                </option>
              ))}
            </select>
          </Field>
          {!viaCli && (
            <Field label={t("ai.settings.baseUrl")} htmlFor="llm-base-url">
              <input
                id="llm-base-url"
                className={INPUT_CLASS}
                value={form.base_url}
                placeholder={preset.base_url || t("ai.settings.baseUrlPlaceholder")}
                onChange={(event) => update({ base_url: event.target.value })}
              />
            </Field>
          )}
          {preset.needs_api_key ? (
            <Field label={t("ai.settings.apiKey")} htmlFor="llm-api-key" hint={t("ai.settings.keyNote")}>
              <input
                id="llm-api-key"
                type="password"
                autoComplete="off"
                className={INPUT_CLASS}
                value={form.api_key}
                placeholder={
                  view.has_api_key ? `${t("ai.settings.keyHint")} ${view.api_key_hint ?? ""}` : t("ai.settings.apiKeyPlaceholder")
                }
                onChange={(event) => update({ api_key: event.target.value, clear_api_key: false })}
              />
            </Field>
          ) : (
            <NoteBox>
              <p>{t("ai.settings.noKeyNeeded")}</p>
              {viaCli && <p className="mt-1">{t("ai.settings.cliNote")}</p>}
            </NoteBox>
          )}
          {preset.api_mode_editable && (
            <Field label={t("ai.settings.apiMode")} htmlFor="llm-api-mode">
              <select id="llm-api-mode" className={INPUT_CLASS} value={form.api_mode} onChange={(event) => update({ api_mode: event.target.value })}>
                <option value="chat_completions">{t("ai.settings.modeChatCompletions")}</option>
                <option value="anthropic_messages">{t("ai.settings.modeAnthropicMessages")}</option>
              </select>
            </Field>
          )}
        </div>
      </Section>

      <Section title={t("ai.settings.models")}>
        <div className="flex flex-col gap-4">
          {preset.suggested_models.length > 0 && (
            <div className="flex flex-col gap-1">
              <p className="text-sm font-medium text-ink">{t("ai.settings.suggestedModels")}</p>
              <div className="flex flex-wrap gap-1.5">
                {preset.suggested_models.map((model) => (
                  <button key={model} type="button" className={BUTTON_CLASS} onClick={() => update({ model_chat: model, model_ingest: model })}>
                    {model}
                  </button>
                ))}
              </div>
              <p className="text-xs text-ink-muted">{t("ai.settings.suggestedModelsHint")}</p>
            </div>
          )}
          <div className="grid grid-cols-2 gap-4">
            <Field label={t("ai.settings.modelChat")} htmlFor="llm-model-chat">
              <input id="llm-model-chat" className={INPUT_CLASS} value={form.model_chat} onChange={(event) => update({ model_chat: event.target.value })} />
            </Field>
            <Field label={t("ai.settings.modelIngest")} htmlFor="llm-model-ingest">
              <input id="llm-model-ingest" className={INPUT_CLASS} value={form.model_ingest} onChange={(event) => update({ model_ingest: event.target.value })} />
            </Field>
          </div>
          <ContextWindowControl size={form.context_size} onChange={(context_size) => update({ context_size })} />
          <div className="grid grid-cols-3 gap-4">
            <NumberField id="llm-timeout" label={t("ai.settings.timeout")} min={1000} max={600000} step={1000} value={form.timeout_ms}
              onChange={(timeout_ms) => update({ timeout_ms })} />
            {!viaCli && (
              <>
                <NumberField id="llm-temperature" label={t("ai.settings.temperature")} min={0} max={2} step={0.1} value={form.temperature}
                  onChange={(temperature) => update({ temperature })} />
                <NumberField id="llm-max-tokens" label={t("ai.settings.maxTokens")} min={64} max={32768} value={form.max_tokens}
                  onChange={(max_tokens) => update({ max_tokens })} />
              </>
            )}
          </div>
        </div>
      </Section>

      <div className="flex items-center gap-3">
        <button type="button" className={PRIMARY_BUTTON_CLASS} disabled={busy} onClick={() => void onSave()}>
          {t("ai.settings.save")}
        </button>
        <button type="button" className={BUTTON_CLASS} disabled={busy} onClick={() => void onTest()}>
          {t("ai.settings.test")}
        </button>
        <StatusLine status={status} />
      </div>
    </div>
  );
}
