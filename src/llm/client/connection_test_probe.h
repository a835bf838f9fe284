// Asking the local `claude` client for its version: the connection test's check that the client
// can be run at all, without a model exchange.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "lib/app_error.h"

namespace brenlo {

// Runs `program --version` in this process's current folder with no input, and answers its
// standard output as text (invalid UTF-8 replaced), trimmed. Standard error is read and dropped.
// A child still running after `timeout_ms` (0: no bound) is ended. Errors (internal):
// "探测 claude 版本失败：<cause>" (it cannot be started, read or waited for, or ran too long),
// "claude --version 执行失败" (an exit code other than 0).
Result<std::string> probe_claude_version(const std::filesystem::path& program, std::uint64_t timeout_ms);

}  // namespace brenlo
