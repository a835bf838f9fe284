// The part of the WHATWG URL Standard's basic URL parser (absolute addresses, no base) that
// decides whether an address parses and what its scheme and host become: outer C0 controls and
// spaces trimmed, tabs and newlines dropped, the scheme lower-cased, the special schemes' runs of
// slashes and backslashes, user info, the port, and the host through percent-decoding, IDNA
// (UTS #46 through ICU, with the standard's options), the forbidden code points, IPv4 (with its
// hexadecimal and octal parts) and IPv6 with its serialisation. Paths, queries and fragments never
// make parsing fail and are not kept.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace brenlo {

struct UrlSchemeHost {
  std::string scheme;  // lower case, without ":"
  std::string host;    // serialised as the standard does; empty when the address has none
};

// The scheme and host of an absolute address, or a short description of why it does not parse
// ("relative URL without a base", "empty host", "invalid port number", "invalid IPv4 address",
// "invalid IPv6 address", "invalid international domain name", "invalid domain character").
std::expected<UrlSchemeHost, std::string> parse_url_scheme_host(std::string_view input);

}  // namespace brenlo
