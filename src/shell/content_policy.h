// The content-security policy of every page. One base policy serves all pages; each HTML response
// extends it with the script hashes of the embedded files and, when the page marks an inline style
// block with the style-nonce placeholder, with a fresh nonce made for that one response.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brenlo::shell {

// A page writes <style nonce="__BRENLO_STYLE_NONCE__">; each load replaces every occurrence.
inline constexpr std::string_view kStyleNoncePlaceholder = "__BRENLO_STYLE_NONCE__";

// The base policy, directives joined by "; ", sources by " ".
std::string base_content_policy();

// The base policy with `script_sources` appended to script-src and, when given, the source
// "'nonce-<nonce>'" appended to style-src. A nonce makes the browser ignore 'unsafe-inline' for
// that page: inline style blocks without the nonce are then blocked.
std::string page_content_policy(std::span<const std::string_view> script_sources,
                                std::optional<std::string_view> style_nonce);

// Replaces every style-nonce placeholder in `html`; answers whether there was one.
bool replace_style_nonce(std::string& html, std::string_view nonce);

}  // namespace brenlo::shell
