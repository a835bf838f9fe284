/*
 * Builds addresses on the application's origin and takes them apart by comparing text. One test of
 * the origin, after_origin, underlies the navigation check, the request path and the window
 * address. restored_page_url stands apart: it rewrites the query of whatever address it is given
 * and does not look at the origin.
 */
#include "shell/app_origin.h"

#include <algorithm>

#include "lib/text.h"

namespace brenlo::shell {
namespace {

// The rest of `url` after "<scheme>://<host>" when the address is on the application's origin.
std::optional<std::string_view> after_origin(std::string_view url) {
  // Only a copy of the prefix is lowered, so the rest keeps its letter case; kAppOrigin must
  // itself stay lower case to match.
  if (url.size() < kAppOrigin.size() || ascii_lower(url.substr(0, kAppOrigin.size())) != kAppOrigin) {
    return std::nullopt;
  }
  std::string_view rest = url.substr(kAppOrigin.size());
  // The host name must end here: a rest of ":80/a" (a port) or "x/a" (a longer host name) is
  // another origin.
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') return std::nullopt;
  return rest;
}

}  // namespace

std::string app_url(std::string_view path_and_query) {
  while (!path_and_query.empty() && path_and_query.front() == '/') path_and_query.remove_prefix(1);
  return std::string(kAppOrigin) + "/" + std::string(path_and_query);
}

bool is_app_origin_url(std::string_view url) { return after_origin(url).has_value(); }

bool navigation_allowed(std::string_view url) {
  return is_app_origin_url(url) || url == "about:blank" || url == "about:srcdoc";
}

std::optional<std::string> app_request_path(std::string_view url) {
  auto rest = after_origin(url);
  if (!rest) return std::nullopt;
  // Cut before decoding, so that an escaped "%3F" stays in the path instead of starting a query.
  const std::string_view path = rest->substr(0, rest->find_first_of("?#"));
  // A broken escape, a NUL byte or a path that is not UTF-8 names no file of the front end.
  if (!has_only_whole_percent_escapes(path)) return std::nullopt;
  std::string decoded = percent_decode(path.empty() ? "/" : path);
  if (decoded.find('\0') != std::string::npos || !is_valid_utf8(decoded)) return std::nullopt;
  return decoded;
}

std::optional<std::string> window_page_url(std::string_view url) {
  if (is_app_origin_url(url)) return std::string(url);
  // A colon ahead of the first "/", "?" or "#" marks a scheme. A failed find gives npos: "a.html"
  // compares npos < npos and passes, "x:y" compares 1 < npos and is refused.
  if (url.starts_with("//") || url.find(':') < url.find_first_of("/?#")) return std::nullopt;
  return app_url(url);
}

std::string restored_page_url(std::string_view url, std::string_view reason) {
  constexpr std::string_view kParameter = "restored";
  // A missing "#" or "?" gives npos, which min turns into the length, so the substr calls below
  // stay in range and yield empty parts.
  const std::size_t fragment_at = std::min(url.find('#'), url.size());
  const std::string_view before_fragment = url.substr(0, fragment_at);
  const std::size_t query_at = std::min(before_fragment.find('?'), before_fragment.size());
  std::string restored(before_fragment.substr(0, query_at));
  char separator = '?';
  std::string_view query = before_fragment.substr(std::min(query_at + 1, before_fragment.size()));
  while (!query.empty()) {
    const std::size_t end = std::min(query.find('&'), query.size());
    const std::string_view pair = query.substr(0, end);
    // Keeps the other parameters in order and drops empty pairs: with reason "memory",
    // "?a=1&restored=ended&b=2" becomes "?a=1&b=2&restored=memory".
    if (!pair.empty() && pair.substr(0, pair.find('=')) != kParameter) {
      restored.append(1, separator).append(pair);
      separator = '&';
    }
    query.remove_prefix(std::min(end + 1, query.size()));
  }
  restored.append(1, separator).append(kParameter).append("=").append(reason);
  return restored.append(url.substr(fragment_at));
}

}  // namespace brenlo::shell
