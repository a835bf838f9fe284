// How a stored secret (a token or an API key) is shown outside the back end: never the value, only
// whether one is set and a short hint of its last characters.
#pragma once

#include <optional>
#include <string>

namespace brenlo {

// True when the secret, trimmed of white space, is not empty.
bool secret_is_set(const std::optional<std::string>& secret);

// nullopt when the secret is not set; otherwise "…" followed by the last four characters of the
// trimmed secret, or "…" alone when it has four characters or fewer (never the whole secret).
std::optional<std::string> secret_hint(const std::optional<std::string>& secret);

}  // namespace brenlo
