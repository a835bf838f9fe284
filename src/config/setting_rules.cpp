#include "config/setting_rules.h"

#include <algorithm>
#include <cmath>
#include <ranges>
#include <string>
#include <string_view>

#include "lib/text.h"
#include "platform/secret_box.h"

namespace brenlo {
namespace {

constexpr std::uint32_t kMinContextSize = 1024;
constexpr std::uint32_t kMaxContextSize = 4000000;
constexpr float kMinTemperature = 0.0f;
constexpr float kMaxTemperature = 2.0f;
constexpr std::uint32_t kMinMaxTokens = 64;
constexpr std::uint32_t kMaxMaxTokens = 32768;
constexpr std::uint64_t kMinLlmTimeoutMs = 1000;
constexpr std::uint64_t kMaxLlmTimeoutMs = 600000;

bool is_control_byte(unsigned value) { return value < 0x20 || value == 0x7F; }

bool has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return is_control_byte(static_cast<unsigned char>(c)); });
}

Result<void> check_text(std::string_view text, std::string_view label) {
  if (has_control_character(text)) {
    return fail(invalid_argument(std::string(label) + "不能包含控制字符（如换行、制表符或空字符）"));
  }
  return {};
}

// Every reader trims a secret, so only what lies inside its white space is looked at. A new secret
// may not look like a stored protected value: it would be kept as such, unprotected.
Result<void> check_new_secret(const std::optional<std::string>& secret, std::string_view label) {
  const std::string_view trimmed = secret ? trim_unicode(*secret) : std::string_view();
  if (trimmed.empty()) return {};
  if (auto valid = check_text(trimmed, label); !valid) return valid;
  if (is_protected_secret(trimmed)) {
    return fail(invalid_argument(std::string(label) + "不能以 " + std::string(kProtectedSecretPrefix) + " 开头"));
  }
  return {};
}

// The id is placed in the request path as it is (trimmed), and may name a project inside a
// namespace ("team/alpha"). What would move the request elsewhere on the same service is refused:
// a query or fragment mark, a back slash (which some services read as "/"), and a segment that is
// empty (a leading, trailing or doubled "/") or "." or "..", also once a service that decodes the
// path before routing it has decoded its percent escapes.
Result<void> check_project_id(const std::optional<std::string>& project_id) {
  if (!project_id) return {};
  if (auto valid = check_text(*project_id, "远程项目 ID"); !valid) return valid;
  const std::string_view trimmed = trim_unicode(*project_id);
  if (trimmed.empty()) return {};
  const std::string decoded = percent_decode(trimmed);
  if (trimmed.find_first_of("?#\\") != std::string_view::npos || decoded.find_first_of("?#\\") != std::string::npos) {
    return fail(invalid_argument("远程项目 ID 不能包含 ?、# 或 \\"));
  }
  for (const auto part : std::views::split(trimmed, '/')) {
    if (part.empty()) return fail(invalid_argument("远程项目 ID 不能以 / 开头或结尾，也不能包含连续的 /"));
  }
  for (const auto part : std::views::split(std::string_view(decoded), '/')) {
    const std::string_view segment(part.begin(), part.end());
    if (segment == "." || segment == "..") return fail(invalid_argument("远程项目 ID 不能包含 . 或 .. 段"));
  }
  return {};
}

}  // namespace

Result<void> check_remote_settings(const RemoteConfig& remote) {
  if (auto valid = check_text(remote.base_url, "远程服务地址"); !valid) return valid;
  if (auto valid = check_project_id(remote.project_id); !valid) return valid;
  if (auto valid = check_new_secret(remote.token, "访问令牌"); !valid) return valid;
  if (remote.timeout_ms < kMinRemoteTimeoutMs || remote.timeout_ms > kMaxRemoteTimeoutMs) {
    return fail(invalid_argument("远程请求超时须在 " + std::to_string(kMinRemoteTimeoutMs) + " 到 " +
                                 std::to_string(kMaxRemoteTimeoutMs) + " 毫秒之间"));
  }
  return {};
}

bool url_has_control_character(std::string_view url) {
  if (has_control_character(url)) return true;
  for (std::size_t at = url.find('%'); at != std::string_view::npos && at + 2 < url.size(); at = url.find('%', at + 1)) {
    const int high = hex_digit_value(url[at + 1]);
    const int low = hex_digit_value(url[at + 2]);
    if (high >= 0 && low >= 0 && is_control_byte(static_cast<unsigned>(high * 16 + low))) return true;
  }
  return false;
}

Result<void> check_proxy_settings(const ProxyConfig& proxy) {
  if (!proxy.url) return {};
  if (auto valid = check_text(*proxy.url, "代理地址"); !valid) return valid;
  if (url_has_control_character(*proxy.url)) {
    return fail(invalid_argument("代理地址不能包含编码的控制字符（如 %0D、%0A 或 %00）"));
  }
  return {};
}

Result<void> check_llm_settings(const LlmConfig& llm) {
  if (auto valid = check_text(llm.base_url, "模型服务地址"); !valid) return valid;
  return check_new_secret(llm.api_key, "API Key");
}

void clamp_llm_numbers(LlmConfig& llm) {
  llm.context_size = std::clamp(llm.context_size, kMinContextSize, kMaxContextSize);
  llm.temperature =
      std::isnan(llm.temperature) ? LlmConfig{}.temperature : std::clamp(llm.temperature, kMinTemperature, kMaxTemperature);
  llm.max_tokens = std::clamp(llm.max_tokens, kMinMaxTokens, kMaxMaxTokens);
  llm.timeout_ms = std::clamp(llm.timeout_ms, kMinLlmTimeoutMs, kMaxLlmTimeoutMs);
}

void bound_stored_numbers(AppConfig& config) {
  const auto bound_timeout = [](RemoteConfig& remote) {
    if (remote.timeout_ms < kMinRemoteTimeoutMs) remote.timeout_ms = RemoteConfig{}.timeout_ms;
    remote.timeout_ms = std::min(remote.timeout_ms, kMaxRemoteTimeoutMs);
  };
  bound_timeout(config.remote);
  for (Repository& repository : config.repositories) bound_timeout(repository.remote);
  clamp_llm_numbers(config.llm);
}

}  // namespace brenlo
