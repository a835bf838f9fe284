// The built-in LLM providers the settings page offers, and how the stored provider and API mode
// texts are interpreted. The table is read-only and its order is the order of the provider list.
//
// The provider id "mock" is no preset: it selects canned offline replies and callers recognise it
// before any preset lookup.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "lib/json.h"

namespace brenlo {

// The wire dialect of an HTTP provider, stored as "chat_completions" or "anthropic_messages".
enum class ApiMode { ChatCompletions, AnthropicMessages };

// How a provider is reached: an HTTP API ("http") or the local `claude` command-line client ("cli").
enum class Transport { Http, Cli };

struct ProviderPreset {
  std::string_view id;  // the value stored in LlmConfig.provider
  std::string_view label;
  std::string_view hint;      // one line under the provider list; may be empty
  std::string_view base_url;  // suggested endpoint base; may be empty
  std::string_view default_model;
  std::span<const std::string_view> suggested_models;
  std::uint32_t context_size = 0;
  ApiMode api_mode = ApiMode::ChatCompletions;
  bool needs_api_key = false;
  Transport transport = Transport::Http;
};

inline constexpr std::string_view kMockProvider = "mock";
inline constexpr std::string_view kCustomProvider = "custom";

// The five presets in list order; the last one, "custom", is the fallback of every lookup.
extern const std::array<ProviderPreset, 5> kProviderPresets;

// The preset whose id equals `id` byte for byte, else the "custom" preset.
const ProviderPreset& find_provider_preset(std::string_view id);

// How a client with the provider `id` reaches its model: the canned replies of "mock", else its
// preset's transport (an id that is no preset is reached over HTTP like "custom").
enum class LlmRoute { Mock, Http, Cli };
LlmRoute llm_route(std::string_view id);

// True when `id` equals one of the five preset ids byte for byte ("mock" is not one).
bool is_known_provider(std::string_view id);

// True when the text, trimmed and with ASCII capitals lowered, is "anthropic_messages"; every
// other text, the empty one included, means chat completions.
bool is_anthropic_mode(std::string_view api_mode);

std::string_view api_mode_name(ApiMode mode);         // "chat_completions" / "anthropic_messages"
std::string_view transport_name(Transport transport);  // "http" / "cli"

// The preset as the front end receives it: id, label, hint, base_url, default_model,
// suggested_models, context_size, api_mode, needs_api_key, transport, api_mode_editable (true for
// "custom" only, the one preset whose mode the user may change).
Json preset_view(const ProviderPreset& preset);

}  // namespace brenlo
