/*
 * Walks the PATH entries in order and returns the first usable match as an absolute path, or an
 * error once the list runs out.
 */
#include "llm/cli/claude_executable.h"

#include <cstdlib>

#include "platform/file_system.h"

namespace brenlo {

Result<std::filesystem::path> find_claude_executable_in(std::optional<std::string_view> path_list) {
  std::string_view rest = path_list.value_or(std::string_view());
  while (path_list && !rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    // The npos case needs its own branch: npos + 1 wraps to 0, and the loop would search the last
    // folder forever.
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (folder.empty()) continue;
    const std::filesystem::path candidate = std::filesystem::path(folder) / "claude";
    if (!is_executable_file(candidate)) continue;
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(candidate, error);
    if (!error) return absolute;
  }
  return fail(invalid_argument("未在本机 PATH 找到 `claude` 命令。请先安装 Claude Code CLI 并确认已登录。"));
}

Result<std::filesystem::path> find_claude_executable() {
  const char* path_list = std::getenv("PATH");
  // A string_view cannot be built from a null pointer.
  if (path_list == nullptr) return find_claude_executable_in(std::nullopt);
  return find_claude_executable_in(std::string_view(path_list));
}

}  // namespace brenlo
