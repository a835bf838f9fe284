// The LLM settings form: built from the back end's view, changed by a preset choice, and the
// context-window slider's arithmetic.
import type { LlmConfigInput, LlmConfigView, ProviderPreset } from "../../../lib/commands/ai";

/** The form of a freshly loaded or saved view: no key typed, none to clear. */
export function formFromView(view: LlmConfigView): LlmConfigInput {
  return {
    provider: view.provider,
    base_url: view.base_url,
    api_key: "",
    model_chat: view.model_chat,
    model_ingest: view.model_ingest,
    api_mode: view.api_mode,
    context_size: view.context_size,
    // A stored value that is not a number is shown as the default, which the back end clamps anyway.
    temperature: view.temperature ?? 0.2,
    max_tokens: view.max_tokens,
    timeout_ms: view.timeout_ms,
    clear_api_key: false,
  };
}

/** The preset whose id is the form's provider, else the last one ("custom"). */
export function currentPreset(presets: readonly ProviderPreset[], provider: string): ProviderPreset {
  return presets.find((preset) => preset.id === provider) ?? presets[presets.length - 1];
}

/**
 * The form after choosing `preset`: its endpoint, model, mode and context window, and the stored
 * key dropped on save unless a new one is typed. Sampling and time-out stay.
 */
export function applyPreset(form: LlmConfigInput, preset: ProviderPreset): LlmConfigInput {
  return {
    ...form,
    provider: preset.id,
    base_url: preset.base_url,
    model_chat: preset.default_model,
    model_ingest: preset.default_model,
    api_mode: preset.api_mode,
    context_size: preset.context_size,
    api_key: "",
    clear_api_key: true,
  };
}

export const CONTEXT_CHOICES: ReadonlyArray<{ value: number; label: string }> = [
  { value: 4096, label: "4K" },
  { value: 8192, label: "8K" },
  { value: 16384, label: "16K" },
  { value: 32768, label: "32K" },
  { value: 65536, label: "64K" },
  { value: 131072, label: "128K" },
  { value: 204800, label: "200K" },
  { value: 262144, label: "256K" },
  { value: 524288, label: "512K" },
  { value: 1000000, label: "1M" },
];

/** The slider position of the choice nearest to `size`; on a tie the smaller choice. */
export function nearestChoiceIndex(size: number): number {
  let best = 0;
  CONTEXT_CHOICES.forEach((choice, index) => {
    if (Math.abs(choice.value - size) < Math.abs(CONTEXT_CHOICES[best].value - size)) best = index;
  });
  return best;
}

/** "1.0M", "128K" or the plain number. */
export function formatContextSize(size: number): string {
  if (size >= 1_000_000) return `${(size / 1_000_000).toFixed(1)}M`;
  if (size >= 1000) return `${Math.round(size / 1000)}K`;
  return String(size);
}

/** Thousands of characters of wiki text that fit the window (60 % of it). */
export const wikiContentThousands = (size: number) => Math.floor((size * 0.6) / 1000);
