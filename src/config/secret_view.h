// How a stored secret (a token or an API key) is shown outside the back end: never the value, only
// whether one is set and a short hint of its last characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brenlo {

// True when the secret, trimmed of white space, is not empty.
bool secret_is_set(const std::optional<std::string>& secret);

// The hint of a stored secret that could not be decrypted (its key file is lost or damaged).
inline constexpr std::string_view kUnreadableSecretHint = "无法解密，请重新输入";

// nullopt when the secret is not set; kUnreadableSecretHint when it is still in protected form;
// otherwise "…" followed by the last four characters of the trimmed secret, or "…" alone when it
// has four characters or fewer (never the whole secret).
std::optional<std::string> secret_hint(const std::optional<std::string>& secret);

}  // namespace brenlo
