#include "config/url_credentials.h"

#include <optional>

namespace brenlo {
namespace {

// Where the credentials stand: from the start of the authority to its last "@" (excluded).
struct CredentialsSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

std::optional<CredentialsSpan> find_credentials(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  const std::size_t begin = scheme_end + 3;
  const std::string_view authority = url.substr(begin, url.find_first_of("/?#", begin) - begin);
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  return CredentialsSpan{.begin = begin, .end = begin + at};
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
  const auto stored_span = find_credentials(stored);
  if (!given_span || !stored_span) return std::string(given);
  if (given.substr(given_span->begin, given_span->end - given_span->begin) != kMaskedCredentials) {
    return std::string(given);
  }
  return with_credentials(given, *given_span, stored.substr(stored_span->begin, stored_span->end - stored_span->begin));
}

}  // namespace brenlo
