#include "config/url_credentials.h"

#include <algorithm>
#include <optional>

namespace brenlo {
namespace {

// Where the credentials stand: from the start of the authority to its last "@" (excluded), and
// where the authority ends.
struct CredentialsSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t authority_end = 0;
};

std::optional<CredentialsSpan> find_credentials(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  const std::size_t begin = scheme_end + 3;
  const std::size_t authority_end = std::min(url.find_first_of("/?#", begin), url.size());
  const std::size_t at = url.substr(begin, authority_end - begin).rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  return CredentialsSpan{.begin = begin, .end = begin + at, .authority_end = authority_end};
}

std::string_view credentials_of(std::string_view url, const CredentialsSpan& span) {
  return url.substr(span.begin, span.end - span.begin);
}

// The scheme with the host and port, without the credentials: "https://" + "@host:8443".
std::string origin_of(std::string_view url, const CredentialsSpan& span) {
  return std::string(url.substr(0, span.begin)) + std::string(url.substr(span.end, span.authority_end - span.end));
}

std::string with_credentials(std::string_view url, const CredentialsSpan& span, std::string_view credentials) {
  return std::string(url.substr(0, span.begin)) + std::string(credentials) + std::string(url.substr(span.end));
}

}  // namespace

bool url_has_credentials(std::string_view url) { return find_credentials(url).has_value(); }

std::string url_with_masked_credentials(std::string_view url) {
  const auto span = find_credentials(url);
  return span ? with_credentials(url, *span, kMaskedCredentials) : std::string(url);
}

std::string url_keeping_stored_credentials(std::string_view given, std::string_view stored) {
  const auto given_span = find_credentials(given);
  if (!given_span || credentials_of(given, *given_span) != kMaskedCredentials) return std::string(given);
  const auto stored_span = find_credentials(stored);
  if (stored_span && origin_of(given, *given_span) == origin_of(stored, *stored_span)) {
    return with_credentials(given, *given_span, credentials_of(stored, *stored_span));
  }
  // The mask stands for nothing the user could mean here: the URL goes without credentials.
  return std::string(given.substr(0, given_span->begin)) + std::string(given.substr(given_span->end + 1));
}

}  // namespace brenlo
