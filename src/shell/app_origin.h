// The application's own origin: the scheme and host under which the shell serves the embedded
// front-end files. Chosen once: the pages' local storage (the user's stored preferences) is keyed
// by this origin, so changing either part would lose every stored preference.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brenlo::shell {

inline constexpr std::string_view kAppScheme = "brenlo";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "brenlo://localhost";

// The address of an embedded page: "page.html?x=1" and "/page.html?x=1" both give
// "brenlo://localhost/page.html?x=1".
std::string app_url(std::string_view path_and_query);

// True when `url` is on the application's origin (scheme and host compared without regard to
// letter case, no port, no user info).
bool is_app_origin_url(std::string_view url);

// Addresses a page or frame may navigate to: the application's origin, and the empty documents
// "about:blank" and "about:srcdoc" that frames start with.
bool navigation_allowed(std::string_view url);

// The path of an application address without its query and fragment, percent-decoded; nullopt
// when the address is not on the application's origin or its path does not decode to text
// without NUL bytes. "brenlo://localhost/splash.html?version=0.1.0" gives "/splash.html".
std::optional<std::string> app_request_path(std::string_view url);

// A page address that a window may be created with: an application address, or a path relative
// to the origin (with or without the leading "/"). Answers the full application address, or
// nullopt for anything else (another scheme, another host, a protocol-relative "//host").
std::optional<std::string> window_page_url(std::string_view url);

// The address a page is loaded again from after its web process ended: `url` with the query
// parameter "restored" set to `reason` (an earlier one replaced), ahead of any fragment, so that
// the page can tell why it starts afresh. "index.html#/docs" gives
// "index.html?restored=memory#/docs".
std::string restored_page_url(std::string_view url, std::string_view reason);

}  // namespace brenlo::shell
