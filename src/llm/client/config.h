// The LLM settings as the settings page reads and writes them. The settings live in the `llm`
// member of the configuration file (config/app_config.h); this module turns the page's input into
// a new stored record and the stored record into the view the page receives.
//
// The API key never leaves the back end: the view carries only whether one is set and a hint of
// its last characters, and an input without a key keeps the stored one.
#pragma once

#include <any>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "config/app_config.h"
#include "config/json_fields.h"
#include "lib/json.h"

namespace brenlo {

// What the page sends to save: the settings, each taking the stored record's default when missing
// (`api_key` absent or null: no new key), and whether to drop the stored key.
struct LlmConfigInput {
  LlmConfig settings;
  bool clear_api_key = false;
};

// Reads the input by the typed reader's rules: unknown keys ignored, a value of the wrong type
// refused with the reader's message naming the field, a non-object refused as not
// "struct LlmConfigInput".
JsonRead<LlmConfigInput> llm_config_input_from_json(const Json& value);

// The same reader for the command table's record argument, after the IPC input bounds.
std::expected<std::any, std::string> read_llm_config_input(const Json& value);

// The record to store: texts trimmed, an unknown provider made "custom" ("mock" kept), the API
// mode normalised, numbers clamped into their ranges by clamp_llm_numbers (never refused). The
// key starts from `stored_key`, is dropped by clear_api_key, and is replaced by a new key that is
// not blank.
LlmConfig merge_llm_config(const LlmConfigInput& input, const std::optional<std::string>& stored_key);

// The LlmConfigView of a stored record: provider (a preset id or "mock", else "custom"),
// base_url (credentials masked, url_credentials.h), model_chat, model_ingest, api_mode
// (normalised), context_size, temperature (null when not finite), max_tokens, timeout_ms,
// has_api_key, api_key_hint, provider_keys, presets.
Json build_llm_config_view(const LlmConfig& config);

}  // namespace brenlo
