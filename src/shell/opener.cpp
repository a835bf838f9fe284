/*
 * Checks an address or a local path and passes it to the system's default handler. Only open_url
 * goes through the scheme list. open_path and reveal_item_in_dir instead require an existing
 * absolute path and build a file address themselves, a scheme that the list would refuse.
 */
#include "shell/opener.h"

#include <array>
#include <filesystem>

#include "lib/text.h"
#include "shell/backend.h"

namespace brenlo::shell {
namespace {

Result<std::filesystem::path> existing_absolute_path(std::string_view path) {
  const std::filesystem::path local(path);
  std::error_code error;
  // With the error_code overload a lookup that fails counts as not existing instead of throwing.
  if (!local.is_absolute() || !std::filesystem::exists(local, error)) {
    return fail(invalid_argument("路径不存在或不是绝对路径：" + std::string(path)));
  }
  return local;
}

}  // namespace

bool opener_accepts_url(std::string_view url) {
  static constexpr std::array<std::string_view, 4> kSchemes = {"http", "https", "mailto", "tel"};
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = ascii_lower(url.substr(0, colon));
  for (std::string_view known : kSchemes) {
    if (scheme == known) return true;
  }
  return false;
}

std::string file_uri_for_path(std::string_view path) {
  std::string uri = "file://";
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) uri.push_back(static_cast<char>(c));
    else append_percent_escape(uri, c);
  }
  return uri;
}

Result<void> open_url(std::string_view url) {
  if (!opener_accepts_url(url)) return fail(invalid_argument("不允许打开该地址：" + std::string(url)));
  return launch_default_handler(url);
}

Result<void> open_path(std::string_view path) {
  auto local = existing_absolute_path(path);
  if (!local) return fail(local.error());
  return launch_default_handler(file_uri_for_path(local->string()));
}

Result<void> reveal_item_in_dir(std::string_view path) {
  auto local = existing_absolute_path(path);
  if (!local) return fail(local.error());
  // For /srv/a.txt this opens /srv.
  return launch_default_handler(file_uri_for_path(local->parent_path().string()));
}

}  // namespace brenlo::shell
