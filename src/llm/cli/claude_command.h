// The command line of one `claude` exchange, prepared but not started.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "lib/app_error.h"
#include "llm/client/usage.h"
#include "platform/child_process.h"

namespace brenlo {

// The found executable with "-p --output-format stream-json --input-format stream-json --verbose
// --tools '' --strict-mcp-config --model <model>" (no built-in tool and no MCP server), the task's
// model passed as stored (also when empty). The working folder is
// `working_dir`, else the process's current folder (else "."). The prompt is never on the
// command line: it goes to standard input. Errors: those of find_claude_executable; (invalid
// argument) "Claude Code CLI 的工作目录不存在：<path>" when the folder is not an existing folder.
Result<ChildCommand> spawn_claude_cli(const LlmConfig& config, LlmTask task,
                                      const std::optional<std::filesystem::path>& working_dir);

}  // namespace brenlo
