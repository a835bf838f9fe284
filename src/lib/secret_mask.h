// Keeping a secret (a bearer token, an API key) out of the texts built from what a service sent.
// A service may echo the secret back in an error body, raw or inside a JSON string that writes
// some of its characters as escapes; every such occurrence is masked before the text is shown,
// and a text is cut only after masking, so that no part of a secret survives at the cut.
#pragma once

#include <string>
#include <string_view>

namespace brenlo {

// `text` with every occurrence of `secret` replaced by "***". An occurrence may write any ASCII
// character of the secret as a JSON escape ("\u002d" for "-", "\/" for "/", "\\", "\""), so a
// secret quoted in JSON text that was never decoded is masked too. An empty secret masks nothing.
std::string mask_secret(std::string_view text, std::string_view secret);

}  // namespace brenlo
