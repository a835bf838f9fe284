// What one exchange sends: the endpoint, the body and the headers; and the texts of its errors.
#include <cmath>
#include <utility>

#include "lib/secret_mask.h"
#include "lib/text.h"
#include "llm/client/http_transport.h"
#include "llm/client/http_transport_detail.h"
#include "llm/client/presets.h"

namespace brenlo {
namespace {

constexpr std::string_view kOllamaProvider = "ollama-local";
constexpr std::size_t kErrorBodyChars = 400;

// An unset key and a blank one both become empty. The headers and the masking share this form, so
// the text that is masked is exactly the text that was sent.
std::string trimmed_key(const LlmConfig& config) {
  return config.api_key ? std::string(trim_unicode(*config.api_key)) : std::string();
}

// JSON has no NaN or infinity, hence the null. Widening keeps the float's rounding: 0.7f goes out
// as roughly 0.699999988.
Json wire_temperature(float temperature) {
  if (!std::isfinite(temperature)) return nullptr;
  return static_cast<double>(temperature);
}

Json message_json(const LlmMessage& message) { return Json{{"role", message.role}, {"content", message.content}}; }

// The views point at string literals and stay valid after the call. A status outside the table,
// 599 for example, gets the placeholder at the end.
std::string_view reason_phrase(long status) {
  // The standard phrases of the registered statuses.
  static constexpr std::pair<long, std::string_view> kPhrases[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {103, "Early Hints"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {425, "Too Early"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  for (const auto& [code, phrase] : kPhrases) {
    if (code == status) return phrase;
  }
  return "<unknown status code>";
}

}  // namespace

namespace llm_http {

std::string mask_key(const LlmConfig& config, std::string_view text) {
  return mask_secret(text, trimmed_key(config));
}

AppError failure(const LlmConfig& config, std::string_view prefix, std::string_view cause) {
  // Prefix and cause are joined first, so the mask covers the complete message.
  return internal_error(mask_key(config, std::string(prefix) + std::string(cause)));
}

}  // namespace llm_http

std::string llm_endpoint_url(const LlmConfig& config) {
  // Only the view shrinks; the stored setting keeps its slashes. "host/v1//" is read as "host/v1".
  std::string_view base = config.base_url;
  while (base.ends_with('/')) base.remove_suffix(1);
  // Decided before the provider is looked at, so "ollama-local" in Anthropic mode keeps a trailing
  // "/v1" and gets "host/v1/messages".
  if (is_anthropic_mode(config.api_mode)) return std::string(base) + "/messages";
  if (config.provider == kOllamaProvider) {
    // Lets both "host" and "host/v1" end as "host/v1/chat/completions" without a doubled "/v1".
    // The slashes must be gone by now, or "host/v1/" would not match.
    if (base.ends_with("/v1")) base.remove_suffix(3);
    return std::string(base) + "/v1/chat/completions";
  }
  return std::string(base) + "/chat/completions";
}

Json build_llm_request_body(const LlmConfig& config, LlmTask task, std::span<const LlmMessage> messages, bool stream) {
  // Every task other than Chat uses the ingest model.
  const std::string& model = task == LlmTask::Chat ? config.model_chat : config.model_ingest;
  Json body = Json::object();
  body["model"] = model;
  if (!is_anthropic_mode(config.api_mode)) {
    Json wire_messages = Json::array();
    for (const LlmMessage& message : messages) wire_messages.push_back(message_json(message));
    body["messages"] = std::move(wire_messages);
    body["temperature"] = wire_temperature(config.temperature);
    body["max_tokens"] = config.max_tokens;
    body["stream"] = stream;
    // Chat-completions servers leave the token counts out of a stream unless asked; without this
    // stream_llm_reply would usually have no usage to return.
    if (stream) body["stream_options"] = Json{{"include_usage", true}};
    return body;
  }
  Json wire_messages = Json::array();
  std::string system;
  for (const LlmMessage& message : messages) {
    // The messages endpoint takes system text outside the list. The comparison is exact, and the
    // remaining messages keep their order.
    if (message.role != "system") {
      wire_messages.push_back(message_json(message));
      continue;
    }
    // The separator goes in only once some text is there: "A" and "B" give "A", a blank line, "B",
    // and an empty first system message leaves no leading gap.
    if (!system.empty()) system += "\n\n";
    system += message.content;
  }
  body["max_tokens"] = config.max_tokens;
  body["temperature"] = wire_temperature(config.temperature);
  body["messages"] = std::move(wire_messages);
  // Present even when no message had the system role; it is then an empty string.
  body["system"] = std::move(system);
  body["stream"] = stream;
  return body;
}

// The Origin header depends on the provider and the key header on the API mode, so "ollama-local"
// in Anthropic mode gets both kinds. Entries are appended; those already in the list are not
// replaced.
void apply_llm_auth_headers(HttpHeaders& headers, const LlmConfig& config) {
  // Ollama checks the Origin of a request against its allowed list, which accepts localhost by
  // default.
  if (config.provider == kOllamaProvider) headers.emplace_back("Origin", "http://localhost");
  const std::string key = trimmed_key(config);
  if (is_anthropic_mode(config.api_mode)) {
    headers.emplace_back("x-api-key", key);
    headers.emplace_back("anthropic-version", "2023-06-01");
  } else if (!key.empty()) {
    headers.emplace_back("Authorization", "Bearer " + key);
  }
}

AppError llm_status_error(const LlmConfig& config, long status, std::string_view body) {
  // The prefix stands outside the 400-character limit. Status 429 with the body "slow down" gives
  // "模型返回 429 Too Many Requests：slow down".
  const std::string prefix = "模型返回 " + std::to_string(status) + " " + std::string(reason_phrase(status)) + "：";
  // Masked before the cut, so that no part of a key the provider echoed survives at the edge.
  const std::string text = llm_http::mask_key(config, utf8_lossy(body));
  return internal_error(prefix + truncate_chars(text, kErrorBodyChars));
}

}  // namespace brenlo
