// The bounds of the stored settings. A setting that reaches a request line, a header or a time-out
// is checked when it is saved: texts that would let a value change the request (control
// characters, a project id that leaves its path segment) are refused with a message that names
// the field, and numbers are kept in the ranges the settings pages offer.
#pragma once

#include <cstdint>

#include "config/app_config.h"

namespace brenlo {

// Remote request time-out, in milliseconds, as the repository editor takes it: 0 would mean
// "never"; the maximum is the largest whole number the page's number field holds exactly (2^53 - 1).
inline constexpr std::uint64_t kMinRemoteTimeoutMs = 1;
inline constexpr std::uint64_t kMaxRemoteTimeoutMs = 9'007'199'254'740'991;

// Refuses (invalid argument) a `base_url` or `project_id` holding a control character (U+0000-
// U+001F, U+007F), a token holding one inside its surrounding white space (which every reader
// trims), a token in the stored protected form, a project id (trimmed) holding "?", "#" or "\\"
// or whose "/"-separated segments include an empty one (a leading, trailing or doubled "/"), "."
// or ".." (segments that move the request; "team/alpha" is accepted), and a `timeout_ms` outside
// kMinRemoteTimeoutMs..kMaxRemoteTimeoutMs. A blank token is not looked at: it means "keep the
// stored one".
Result<void> check_remote_settings(const RemoteConfig& remote);

// True when `url` holds a control character (U+0000-U+001F, U+007F) as it is or percent-encoded
// ("%0d%0a", "%00", "%7F", either case): the URL parser decodes the encoded ones.
bool url_has_control_character(std::string_view url);

// Refuses a proxy `url` for which url_has_control_character holds: libcurl drops a proxy whose
// credentials decode to one, and the request would go out without it.
Result<void> check_proxy_settings(const ProxyConfig& proxy);

// Refuses an LLM `base_url` holding a control character, an `api_key` holding one inside its
// surrounding white space, and a key in the stored protected form. The numbers are not looked
// at: clamp_llm_numbers bounds them.
Result<void> check_llm_settings(const LlmConfig& llm);

// Moves each number of the LLM settings into the range its settings page offers (inclusive):
// context_size 1024..4000000, temperature 0..2 (not a number becomes the default), max_tokens
// 64..32768, timeout_ms 1000..600000.
void clamp_llm_numbers(LlmConfig& llm);

// Applied to every loaded configuration, so that a hand-edited file cannot carry a setting that no
// page can make: the LLM numbers are clamped, and a remote time-out of 0 (which would never time
// out) becomes the default 10000 while one above the maximum becomes the maximum.
void bound_stored_numbers(AppConfig& config);

}  // namespace brenlo
