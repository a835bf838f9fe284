// One exchange with the local `claude` client: the conversation goes to the child's standard
// input as stream-JSON, its stream-JSON output is read line by line as it comes, and each new
// piece of answer text is handed to the caller's sink at once.
//
// The child never outlives the call: it is ended and reaped on every path. The exchange is bounded
// by the configuration's timeout_ms (0 means no bound), and the caller can stop it at any moment.
// Reading blocks the calling thread; run it on a thread that may block.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/app_config.h"
#include "lib/app_error.h"
#include "llm/client/usage.h"

namespace brenlo {

struct CliAnswer {
  std::string text;                    // untrimmed
  std::optional<ReportedUsage> usage;  // absent when the client reported none
};

// Takes one fragment of the answer; false when it cannot (the exchange then stops).
using CliSink = std::function<bool(std::string_view fragment)>;
// Asked before every fragment and while waiting; true stops the exchange.
using CliCancelTest = std::function<bool()>;

// Output beyond this many bytes ends the exchange with a read error.
inline constexpr std::size_t kMaxCliOutputBytes = 32 * 1024 * 1024;

// Runs one exchange in `working_dir` (see spawn_claude_cli); `sink` and `cancelled` must both be
// callable. When the cancel test fires or the
// sink refuses, the child is killed and the answer so far is returned with the usage seen so far.
// Errors, after those of build_cli_stdin and spawn_claude_cli (all internal):
//   "启动 claude 失败：…", "写入 claude stdin 失败：…", "读取 claude 输出失败：…" (a read error,
//   a line that is not UTF-8, output beyond kMaxCliOutputBytes), "等待 claude 退出失败：…",
//   "Claude Code CLI 在 <n> 毫秒内没有完成，已终止" (time-out), then by the outcome:
//   "Claude Code CLI 报错：<first error line's message>" (wins over the exit code),
//   "Claude Code CLI 退出码 <code>：<stderr, trimmed, first 400 characters>",
//   "Claude Code CLI 已完成但没有返回内容；请在终端运行 `claude -p` 检查，或改用其他 Provider".
Result<CliAnswer> run_claude_cli(const LlmConfig& config, LlmTask task,
                                 const std::optional<std::filesystem::path>& working_dir,
                                 std::span<const LlmMessage> messages, const CliSink& sink,
                                 const CliCancelTest& cancelled);

}  // namespace brenlo
