// A user name and password inside a service URL ("https://user:secret@host/api") are a secret like
// a token: the store keeps such a URL only in protected form, and the views show the URL with the
// credentials masked. A masked URL sent back unchanged keeps the stored credentials, as a blank
// token keeps the stored token.
#pragma once

#include <string>
#include <string_view>

namespace brenlo {

inline constexpr std::string_view kMaskedCredentials = "***";

// True when the URL has a "scheme://" and an "@" inside its authority (before the first "/", "?"
// or "#" that follows the scheme).
bool url_has_credentials(std::string_view url);

// The URL with everything before the authority's "@" replaced by kMaskedCredentials; the URL
// unchanged when it has no credentials.
std::string url_with_masked_credentials(std::string_view url);

// `given` as it is to be stored. When its credentials are exactly kMaskedCredentials (a URL shown
// by a view and sent back), they are replaced by those of `stored` if it has credentials for the
// same scheme, host and port (never handed to another service), else dropped with their "@".
// Any other `given` is returned unchanged.
std::string url_keeping_stored_credentials(std::string_view given, std::string_view stored);

}  // namespace brenlo
