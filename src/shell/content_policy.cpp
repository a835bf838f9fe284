#include "shell/content_policy.h"

#include <vector>

namespace brenlo::shell {
namespace {

struct Directive {
  std::string_view name;
  std::vector<std::string_view> sources;
};

// The IPC endpoint and asset-protocol origins keep their places in the policy. This shell's IPC is
// a script message handler and it registers no asset protocol: nothing it serves lives there.
constexpr std::string_view kIpcOrigin = "http://ipc.localhost";
constexpr std::string_view kAssetOrigin = "http://asset.localhost";

std::vector<Directive> base_directives() {
  return {
      {"default-src", {"'self'"}},
      {"connect-src", {"'self'", "ipc:", kIpcOrigin}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"img-src", {"'self'", "data:", "asset:", kAssetOrigin, "https:"}},
      {"font-src", {"'self'", "data:", "asset:", kAssetOrigin}},
      {"script-src", {"'self'", "'unsafe-eval'"}},
      {"worker-src", {"'self'", "blob:"}},
  };
}

std::string join_directives(const std::vector<Directive>& directives) {
  std::string policy;
  for (const Directive& directive : directives) {
    if (!policy.empty()) policy += "; ";
    policy += directive.name;
    for (std::string_view source : directive.sources) {
      policy += ' ';
      policy += source;
    }
  }
  return policy;
}

}  // namespace

std::string base_content_policy() { return join_directives(base_directives()); }

std::string page_content_policy(std::span<const std::string_view> script_sources,
                                std::optional<std::string_view> style_nonce) {
  std::vector<Directive> directives = base_directives();
  const std::string nonce_source = style_nonce ? "'nonce-" + std::string(*style_nonce) + "'" : "";
  for (Directive& directive : directives) {
    if (directive.name == "script-src") {
      directive.sources.insert(directive.sources.end(), script_sources.begin(), script_sources.end());
    } else if (directive.name == "style-src" && style_nonce) {
      directive.sources.push_back(nonce_source);
    }
  }
  return join_directives(directives);
}

bool replace_style_nonce(std::string& html, std::string_view nonce) {
  bool found = false;
  for (std::size_t at = html.find(kStyleNoncePlaceholder); at != std::string::npos;
       at = html.find(kStyleNoncePlaceholder, at + nonce.size())) {
    html.replace(at, kStyleNoncePlaceholder.size(), nonce);
    found = true;
  }
  return found;
}

}  // namespace brenlo::shell
