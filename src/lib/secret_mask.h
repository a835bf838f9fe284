// Keeping a secret (a bearer token, an API key, proxy credentials) out of the texts built from what
// a service or a program sent. The secret may come back in another form than it was sent: inside a
// JSON string that writes some of its characters as escapes, percent-encoded as in a URL or a form,
// or with its letters in another case. Every such occurrence is masked before the text is shown,
// and a text is cut only after masking, so that no part of a secret survives at the cut.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace brenlo {

// `text` with every occurrence of `secret` replaced by "***". In an occurrence each byte of the
// secret may stand as itself, an ASCII letter in either case, a percent escape of the byte ("%2d",
// "%2D"), "+" for a space, or, for an ASCII character, a JSON escape ("\u002d" for "-", "\/",
// "\\", "\""). An empty secret masks nothing.
std::string mask_secret(std::string_view text, std::string_view secret);

// mask_secret for each secret in turn, longest first, so that a secret inside a longer one does
// not break the longer one's occurrences.
std::string mask_secrets(std::string_view text, std::span<const std::string> secrets);

// The longest form an occurrence of `secret` may take in a text, in bytes.
std::size_t longest_secret_form(std::string_view secret);

}  // namespace brenlo
