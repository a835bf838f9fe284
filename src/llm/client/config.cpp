/*
 * Moves the LLM settings between the page's JSON, the stored record and the JSON view sent back.
 * For a save, read_llm_config_input checks and reads the JSON, and merge_llm_config combines the
 * result with the stored key into a normalised record. For display, build_llm_config_view goes the
 * other way and normalises again, because a stored record need not have come through the merge.
 * Nothing here reads or writes the configuration file; callers pass records in and receive them
 * back.
 */
#include "llm/client/config.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "config/config_json.h"
#include "config/secret_view.h"
#include "config/setting_rules.h"
#include "config/url_credentials.h"
#include "lib/text.h"
#include "llm/client/presets.h"

namespace brenlo {
namespace {

// Trims before comparing, so " mock " is stored as "mock". The mock is tested apart from the known
// providers, and an id matching neither becomes the custom one.
std::string stored_provider(std::string_view input) {
  const std::string_view trimmed = trim_unicode(input);
  if (is_known_provider(trimmed) || trimmed == kMockProvider) return std::string(trimmed);
  return std::string(kCustomProvider);
}

// Clearing comes first and the new key second, so an input that does both ends with the new key. A
// blank key changes nothing: the stored key stays, or stays dropped when clearing was asked for.
std::optional<std::string> merged_key(const LlmConfigInput& input, const std::optional<std::string>& stored_key) {
  std::optional<std::string> key = input.clear_api_key ? std::nullopt : stored_key;
  if (input.settings.api_key) {
    const std::string_view trimmed = trim_unicode(*input.settings.api_key);
    if (!trimmed.empty()) key = std::string(trimmed);
  }
  return key;
}

// Has two possible outcomes: a mode not recognised as Anthropic, an empty one included, becomes
// chat completions.
std::string_view normalised_api_mode(std::string_view api_mode) {
  return api_mode_name(is_anthropic_mode(api_mode) ? ApiMode::AnthropicMessages : ApiMode::ChatCompletions);
}

// The shortest decimal that reads back as the same float, so that 0.2 is shown as 0.2 and not as
// the double nearest to the float; null for a value JSON cannot carry.
Json temperature_view(float temperature) {
  if (!std::isfinite(temperature)) return nullptr;
  // to_chars writes no terminator but strtod needs one, so one byte is held back for it. Widening
  // the float 0.7 directly would give about 0.69999999; going through the digits "0.7" gives the
  // double 0.7.
  char digits[32];
  const auto written = std::to_chars(digits, digits + sizeof digits - 1, temperature);
  *written.ptr = '\0';
  return std::strtod(digits, nullptr);
}

// Walks the same table as presets_view, so both lists have the same ids in the same order.
Json provider_keys_view() {
  Json keys = Json::array();
  for (const ProviderPreset& preset : kProviderPresets) keys.push_back(preset.id);
  return keys;
}

Json presets_view() {
  Json presets = Json::array();
  for (const ProviderPreset& preset : kProviderPresets) presets.push_back(preset_view(preset));
  return presets;
}

}  // namespace

JsonRead<LlmConfigInput> llm_config_input_from_json(const Json& value) {
  LlmConfigInput input;
  LlmConfig& settings = input.settings;
  JsonFields fields(value, "struct LlmConfigInput");
  // The fields share one reader that holds the error, so a single check after the last of them is
  // enough. On an error the partly filled input is discarded.
  fields.optional("provider", read_json_string, settings.provider);
  fields.optional("base_url", read_json_string, settings.base_url);
  fields.optional("api_key", read_json_optional_string, settings.api_key);
  fields.optional("model_chat", read_json_string, settings.model_chat);
  fields.optional("model_ingest", read_json_string, settings.model_ingest);
  fields.optional("api_mode", read_json_string, settings.api_mode);
  fields.optional("context_size", read_json_u32, settings.context_size);
  fields.optional("temperature", read_json_f32, settings.temperature);
  fields.optional("max_tokens", read_json_u32, settings.max_tokens);
  fields.optional("timeout_ms", read_json_u64, settings.timeout_ms);
  fields.optional("clear_api_key", read_json_bool, input.clear_api_key);
  if (fields.error()) return std::unexpected(*fields.error());
  return input;
}

std::expected<std::any, std::string> read_llm_config_input(const Json& value) {
  // The bounds are checked on the raw JSON, before the typed reading begins.
  if (auto problem = check_input_bounds(value)) return std::unexpected(*problem);
  auto input = llm_config_input_from_json(value);
  if (!input) return std::unexpected(std::move(input.error()));
  // The any holds an LlmConfigInput by value, so the receiver must cast to exactly that type.
  return std::any(std::move(*input));
}

LlmConfig merge_llm_config(const LlmConfigInput& input, const std::optional<std::string>& stored_key) {
  const LlmConfig& in = input.settings;
  LlmConfig merged{
      .provider = stored_provider(in.provider),
      .base_url = std::string(trim_unicode(in.base_url)),
      .api_key = merged_key(input, stored_key),
      .model_chat = std::string(trim_unicode(in.model_chat)),
      .model_ingest = std::string(trim_unicode(in.model_ingest)),
      .api_mode = std::string(normalised_api_mode(in.api_mode)),
      .context_size = in.context_size,
      .temperature = in.temperature,
      .max_tokens = in.max_tokens,
      .timeout_ms = in.timeout_ms,
  };
  // Runs after the numbers are copied as sent, so the returned record holds clamped values and the
  // input stays as it was.
  clamp_llm_numbers(merged);
  return merged;
}

Json build_llm_config_view(const LlmConfig& config) {
  // Compares the stored id untrimmed, unlike stored_provider. An unknown id is shown as custom
  // while the record itself stays unchanged.
  const bool shown_as_stored = is_known_provider(config.provider) || config.provider == kMockProvider;
  Json view = Json::object();
  view["provider"] = shown_as_stored ? config.provider : std::string(kCustomProvider);
  view["base_url"] = url_with_masked_credentials(config.base_url);
  view["model_chat"] = config.model_chat;
  view["model_ingest"] = config.model_ingest;
  view["api_mode"] = normalised_api_mode(config.api_mode);
  view["context_size"] = config.context_size;
  view["temperature"] = temperature_view(config.temperature);
  view["max_tokens"] = config.max_tokens;
  view["timeout_ms"] = config.timeout_ms;
  view["has_api_key"] = secret_is_set(config.api_key);
  view["api_key_hint"] = optional_text_json(secret_hint(config.api_key));
  view["provider_keys"] = provider_keys_view();
  view["presets"] = presets_view();
  return view;
}

}  // namespace brenlo
