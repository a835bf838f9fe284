/*
 * Keeps the provider table and interprets stored provider ids and API mode texts. Id lookups scan
 * the table for an exact match and fall back to its last entry, so an unknown id is routed over
 * HTTP while is_known_provider still tells it apart. The mock id has no entry, so llm_route must
 * test it before the lookup. Mode names are written and recognised through the same function, and
 * preset_view uses these names when it turns an entry into JSON.
 */
#include "llm/client/presets.h"

#include <algorithm>

#include "lib/text.h"

namespace brenlo {
namespace {

// The table's spans point into these arrays, so they need static lifetime. The size is spelled
// out: a name removed without lowering it leaves an empty entry at the end, and one too many does
// not compile.
constexpr std::array<std::string_view, 5> kClaudeModels = {
    "claude-opus-4-7", "claude-opus-4-6", "claude-sonnet-4-6", "claude-sonnet-4-5-20250929",
    "claude-haiku-4-5-20251001"};

constexpr std::array<std::string_view, 2> kDeepSeekModels = {"deepseek-flash", "deepseek-v4-pro"};

constexpr std::array<std::string_view, 21> kZhipuModels = {
    "glm-5.1", "glm-5-turbo", "glm-5", "glm-5v-turbo", "glm-4.7", "glm-4.7-flash", "glm-4.7-flashx",
    "glm-4.6", "glm-4.6v", "glm-4.5", "glm-4.5v", "glm-4.5-air", "glm-4.5-airx", "glm-4.5-flash",
    "glm-4-flash-250414", "glm-4-flashx-250414", "glm-4-plus", "glm-4-air", "glm-4-flash", "glm-4v-plus",
    "glm-zero-preview"};

}  // namespace

// "custom" has to stay last, because find_provider_preset returns the back of the array for an id
// it does not find.
const std::array<ProviderPreset, 5> kProviderPresets = {{
    {.id = "claude-code-cli",
     .label = "Claude Code CLI (local)",
     .hint = "Uses the local `claude` binary \u2014 no API key needed",
     .base_url = "",
     .default_model = "claude-sonnet-4-6",
     .suggested_models = kClaudeModels,
     .context_size = 200000,
     .api_mode = ApiMode::ChatCompletions,
     .needs_api_key = false,
     .transport = Transport::Cli},
    {.id = "deepseek",
     .label = "DeepSeek",
     .hint = "api.deepseek.com",
     .base_url = "https://api.deepseek.com/v1",
     .default_model = "deepseek-flash",
     .suggested_models = kDeepSeekModels,
     .context_size = 64000,
     .api_mode = ApiMode::ChatCompletions,
     .needs_api_key = true,
     .transport = Transport::Http},
    {.id = "zhipu",
     .label = "\u667a\u8c31 GLM (Zhipu)",
     .hint = "open.bigmodel.cn",
     .base_url = "https://open.bigmodel.cn/api/paas/v4",
     .default_model = "glm-4.6",
     .suggested_models = kZhipuModels,
     .context_size = 128000,
     .api_mode = ApiMode::ChatCompletions,
     .needs_api_key = true,
     .transport = Transport::Http},
    {.id = "ollama-local",
     .label = "Ollama (Local)",
     .hint = "Self-hosted llama.cpp / Ollama",
     .base_url = "http://localhost:11434",
     .default_model = "",
     .suggested_models = {},
     .context_size = 32768,
     .api_mode = ApiMode::ChatCompletions,
     .needs_api_key = false,
     .transport = Transport::Http},
    {.id = kCustomProvider,
     .label = "Custom",
     .hint = "Any OpenAI- or Anthropic-compatible endpoint",
     .base_url = "",
     .default_model = "",
     .suggested_models = {},
     .context_size = 131072,
     .api_mode = ApiMode::ChatCompletions,
     .needs_api_key = true,
     .transport = Transport::Http},
}};

// The reference points into the table and stays valid for the whole run. Case counts: "DeepSeek"
// does not match "deepseek" and gets the "custom" entry.
const ProviderPreset& find_provider_preset(std::string_view id) {
  const auto found =
      std::find_if(kProviderPresets.begin(), kProviderPresets.end(), [&](const auto& preset) { return preset.id == id; });
  return found != kProviderPresets.end() ? *found : kProviderPresets.back();
}

LlmRoute llm_route(std::string_view id) {
  if (id == kMockProvider) return LlmRoute::Mock;
  return find_provider_preset(id).transport == Transport::Cli ? LlmRoute::Cli : LlmRoute::Http;
}

bool is_known_provider(std::string_view id) {
  return std::any_of(kProviderPresets.begin(), kProviderPresets.end(),
                     [&](const auto& preset) { return preset.id == id; });
}

bool is_anthropic_mode(std::string_view api_mode) {
  // More lenient than the id lookups: " Anthropic_Messages " is recognised, a bare "anthropic" is
  // not.
  return ascii_lower(trim_unicode(api_mode)) == api_mode_name(ApiMode::AnthropicMessages);
}

// These texts are also what is_anthropic_mode compares against, so changing one here changes how
// stored settings are read.
std::string_view api_mode_name(ApiMode mode) {
  return mode == ApiMode::AnthropicMessages ? "anthropic_messages" : "chat_completions";
}

std::string_view transport_name(Transport transport) { return transport == Transport::Cli ? "cli" : "http"; }

Json preset_view(const ProviderPreset& preset) {
  // Created as an array up front, so a preset without suggestions sends [] and not null.
  Json models = Json::array();
  for (const std::string_view model : preset.suggested_models) models.push_back(model);
  Json json = Json::object();
  json["id"] = preset.id;
  json["label"] = preset.label;
  json["hint"] = preset.hint;
  json["base_url"] = preset.base_url;
  json["default_model"] = preset.default_model;
  json["suggested_models"] = std::move(models);
  json["context_size"] = preset.context_size;
  json["api_mode"] = api_mode_name(preset.api_mode);
  json["needs_api_key"] = preset.needs_api_key;
  json["transport"] = transport_name(preset.transport);
  // Derived from the id, not stored in the table, so a newly added preset starts out with a fixed
  // mode.
  json["api_mode_editable"] = preset.id == kCustomProvider;
  return json;
}

}  // namespace brenlo
