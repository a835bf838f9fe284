/*
 * Answers an application address from the embedded table. The address is reduced to a path, the
 * path looked up and the file expanded; a failure at any of the three leaves the default 404
 * response. HTML then passes through the nonce and policy steps before its body moves into the
 * response.
 */
#include "shell/scheme.h"

#include <array>
#include <utility>

#include "lib/text.h"
#include "shell/app_origin.h"
#include "shell/content_policy.h"
#include "shell/embedded_files.h"
#include "shell/random_token.h"

namespace brenlo::shell {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kContentTypes = {{
    {"html", "text/html"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"css", "text/css"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"txt", "text/plain"},
    {"md", "text/plain"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"svg", "image/svg+xml"},
    {"ico", "image/x-icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"eot", "application/vnd.ms-fontobject"},
    {"wasm", "application/wasm"},
    {"pdf", "application/pdf"},
}};

std::string_view extension_of(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "/v1.2/LICENSE" has its dot at 3 and its
  // slash at 5, so it has no extension, while "/app.min.js" gives "js".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
  // Lowercased because the table's keys are lowercase and compared exactly: "LOGO.PNG" is served
  // as image/png.
  const std::string extension = ascii_lower(extension_of(path));
  for (const auto& [known, type] : kContentTypes) {
    if (extension == known) return type;
  }
  return "application/octet-stream";
}

AppResponse serve_app_request(const EmbeddedTable& table, std::string_view url) {
  AppResponse response;
  const auto path = app_request_path(url);
  const EmbeddedFile* file = path ? find_embedded_file(table, *path) : nullptr;
  auto body = file ? expand_embedded_file(*file) : std::nullopt;
  if (!body) return response;

  response.status = 200;
  response.content_type = content_type_for(*path);
  if (response.content_type == "text/html") {
    const std::string nonce = random_token();
    // The page and its policy must carry the same nonce, so the body is rewritten before it is
    // moved out below; without a placeholder the policy gets no nonce.
    const bool has_nonce = replace_style_nonce(*body, nonce);
    const auto sources = page_script_sources(table, *path);
    response.content_policy = page_content_policy(sources, has_nonce ? std::optional<std::string_view>(nonce)
                                                                      : std::nullopt);
  }
  response.body = std::move(*body);
  return response;
}

}  // namespace brenlo::shell
