// Locating the local `claude` command-line client on PATH.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "lib/app_error.h"

namespace brenlo {

// The first folder of `path_list` (":"-separated; empty entries are skipped so that the current
// folder is never searched by accident) holding a file named "claude" that is a regular file (links
// followed) and executable. The path is made absolute, so it stays valid when the child starts in
// another working folder. An absent list means no folders.
// Error (invalid argument): "未在本机 PATH 找到 `claude` 命令。请先安装 Claude Code CLI 并确认已登录。".
Result<std::filesystem::path> find_claude_executable_in(std::optional<std::string_view> path_list);

// find_claude_executable_in with the process's PATH variable.
Result<std::filesystem::path> find_claude_executable();

}  // namespace brenlo
