#include "shell/content_policy.h"

#include <vector>

namespace brenlo::shell {
namespace {

struct Directive {
  std::string_view name;
  std::vector<std::string_view> sources;
};

// Each page gets what it uses and no more. Pages talk to the back end through a script message
// handler, never over the network, so the IPC and asset-protocol origins of other shells have no
// place here (".localhost" names would reach this machine's own port 80). Images may come from the
// web (notes show them; AI answers show none, see the front end's sanitiser), fonts never. No
// script is evaluated from text: every library is checked free of eval at build time. Styles stay
// 'unsafe-inline': formulas and diagrams are drawn in the page with style attributes and style
// elements of their own, which no per-load nonce can reach; rendered content brings none (the
// sanitiser removes style sheets and filters style attributes). Plug-ins, a <base> that re-roots
// relative addresses and form submission are refused outright.
std::vector<Directive> base_directives() {
  return {
      {"default-src", {"'self'"}},
      {"connect-src", {"'self'"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"img-src", {"'self'", "data:", "https:"}},
      {"font-src", {"'self'", "data:"}},
      {"script-src", {"'self'"}},
      {"worker-src", {"'self'", "blob:"}},
      {"object-src", {"'none'"}},
      {"base-uri", {"'none'"}},
      {"form-action", {"'none'"}},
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
