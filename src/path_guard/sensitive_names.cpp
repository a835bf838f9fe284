/*
 * Matches the lower-cased names of a resolved path against fixed lists: the extension first, then
 * the last name, then every name, and the first hit picks the message.
 */
#include "path_guard/sensitive_names.h"

#include <algorithm>

#include "lib/path_text.h"
#include "lib/text.h"
#include "path_guard/path_guard.h"

namespace brenlo {
namespace {

// Matching is exact and the lists are in lower case, so callers lower the text first.
template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view lowered) {
  return std::find(list.begin(), list.end(), lowered) != list.end();
}

}  // namespace

// The last name counts as well, so /data/startup matches whether it is a folder or a file.
bool has_sensitive_dir_name(const std::filesystem::path& path) {
  return std::any_of(path.begin(), path.end(), [](const std::filesystem::path& part) {
    return part != "/" && listed(kSensitiveDirNames, ascii_lower(part.native()));
  });
}

Result<void> check_sensitive_path(const std::filesystem::path& resolved) {
  const std::string extension = lowercase_extension(resolved.native());
  if (listed(kSensitiveExtensions, extension)) {
    return fail(invalid_input("不允许访问 ." + extension + " 类型的文件"));
  }
  if (resolved.has_filename() && listed(kSensitiveFileNames, ascii_lower(resolved.filename().native()))) {
    return fail(invalid_input("不允许访问该敏感文件"));
  }
  if (has_sensitive_dir_name(resolved)) return fail(invalid_input("不允许访问系统或凭据目录"));
  return {};
}

}  // namespace brenlo
