// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { LlmConfigView, ProviderPreset } from "../../../lib/commands/ai";
import { applyPreset, currentPreset, formatContextSize, formFromView, nearestChoiceIndex, wikiContentThousands, CONTEXT_CHOICES } from "./llmForm";

const preset = (id: string, extra: Partial<ProviderPreset> = {}): ProviderPreset => ({
  id,
  label: id,
  hint: "",
  base_url: "",
  default_model: "",
  suggested_models: [],
  context_size: 131072,
  api_mode: "chat_completions",
  needs_api_key: true,
  transport: "http",
  api_mode_editable: id === "custom",
  ...extra,
});

const PRESETS = [preset("deepseek", { base_url: "https://deepseek.test/v1", default_model: "deepseek-flash", context_size: 64000 }), preset("custom")];

const VIEW: LlmConfigView = {
  provider: "mock",
  base_url: "",
  model_chat: "m",
  model_ingest: "m",
  api_mode: "chat_completions",
  context_size: 150000,
  temperature: null,
  max_tokens: 2048,
  timeout_ms: 120000,
  has_api_key: true,
  api_key_hint: "…abcd",
  provider_keys: ["deepseek", "custom"],
  presets: PRESETS,
};

describe("the LLM settings form", () => {
  it("starts with no key and nothing to clear, and keeps a provider that is no preset", () => {
    const form = formFromView(VIEW);
    expect(form).toMatchObject({ provider: "mock", api_key: "", clear_api_key: false, temperature: 0.2 });
    expect(currentPreset(PRESETS, form.provider).id).toBe("custom");
  });

  it("takes a preset's endpoint, model and window, clears the key and keeps sampling and time-out", () => {
    const form = { ...formFromView(VIEW), api_key: "typed", temperature: 0.7, max_tokens: 999, timeout_ms: 5000 };
    expect(applyPreset(form, PRESETS[0])).toEqual({
      ...form,
      provider: "deepseek",
      base_url: "https://deepseek.test/v1",
      model_chat: "deepseek-flash",
      model_ingest: "deepseek-flash",
      context_size: 64000,
      api_key: "",
      clear_api_key: true,
    });
  });
});

describe("the context window", () => {
  it.each([
    [150000, "128K"],
    [6144, "4K"], // halfway between 4K and 8K: the smaller
    [1, "4K"],
    [5_000_000, "1M"],
    [204800, "200K"],
  ])("%i sits at %s", (size, label) => {
    expect(CONTEXT_CHOICES[nearestChoiceIndex(size)].label).toBe(label);
  });

  it.each([
    [1_000_000, "1.0M", 600],
    [131072, "131K", 78],
    [1500, "2K", 0],
    [512, "512", 0],
  ])("%i is shown as %s with %iK characters of wiki text", (size, shown, thousands) => {
    expect(formatContextSize(size)).toBe(shown);
    expect(wikiContentThousands(size)).toBe(thousands);
  });
});
