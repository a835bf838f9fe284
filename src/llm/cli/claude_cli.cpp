#include "llm/cli/claude_cli.h"

#include <algorithm>
#include <chrono>

#include "lib/secret_mask.h"
#include "lib/text.h"
#include "llm/cli/claude_command.h"
#include "llm/cli/cli_input.h"
#include "llm/cli/cli_lines.h"
#include "llm/cli/cli_stderr.h"
#include "platform/child_process.h"

namespace brenlo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunkBytes = 8192;
// How often a child that writes nothing is checked for the cancel test and the time-out.
constexpr int kTickMillis = 50;

// What one exchange has read and decided so far.
struct CliExchange {
  ChildProcess& child;
  const std::string& input;
  const CliSink& sink;
  const CliCancelTest& cancelled;
  std::optional<Clock::time_point> deadline;
  std::size_t input_written = 0;
  std::string partial_line;
  std::size_t output_bytes = 0;
  StderrHead stderr_head;
  std::optional<std::string> error_message;
  std::optional<ReportedUsage> usage;
  CliTextState text_state;
  std::string answer;
};

// The pump's verdict: go on, or stop because the caller cancelled or the sink refused.
enum class Flow { Continue, Stop };

AppError read_failure(std::string cause) { return internal_error("读取 claude 输出失败：" + std::move(cause)); }

bool past_deadline(const CliExchange& exchange) { return exchange.deadline && Clock::now() >= *exchange.deadline; }

std::chrono::milliseconds wait_limit(const CliExchange& exchange) {
  const std::chrono::milliseconds tick(kTickMillis);
  if (!exchange.deadline) return tick;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*exchange.deadline - Clock::now());
  return std::clamp(left, std::chrono::milliseconds(0), tick);
}

// Writes what the pipe takes now; closes standard input once everything is written, so the
// child sees the end of its input.
Result<void> write_input(CliExchange& exchange) {
  const std::string& input = exchange.input;
  const auto written = write_child_input(exchange.child, std::string_view(input).substr(exchange.input_written));
  if (!written) return fail(internal_error("写入 claude stdin 失败：" + written.error().message()));
  exchange.input_written += *written;
  if (exchange.input_written == input.size()) exchange.child.close_stdin();
  return {};
}

Result<Flow> handle_line(CliExchange& exchange, std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (!is_valid_utf8(line)) return fail(read_failure("输出不是有效的 UTF-8"));
  if (!exchange.error_message) exchange.error_message = cli_line_error(line);
  if (!exchange.usage) exchange.usage = cli_line_usage(line);
  const std::optional<std::string> fragment = cli_line_text(line, exchange.text_state);
  if (!fragment) return Flow::Continue;
  if (exchange.cancelled() || !exchange.sink(*fragment)) return Flow::Stop;
  exchange.answer += *fragment;
  return Flow::Continue;
}

// Handles every whole line now in the buffer, keeping an unfinished tail. The bytes before
// `unseen` were searched before and hold no line end, so a long line is not searched again.
Result<Flow> handle_complete_lines(CliExchange& exchange, std::size_t unseen) {
  std::size_t start = 0;
  std::size_t end = 0;
  while ((end = exchange.partial_line.find('\n', std::max(start, unseen))) != std::string::npos) {
    Result<Flow> flow = handle_line(exchange, std::string_view(exchange.partial_line).substr(start, end - start));
    if (!flow || *flow == Flow::Stop) return flow;
    start = end + 1;
  }
  exchange.partial_line.erase(0, start);
  return Flow::Continue;
}

// Reads one chunk of standard output. At its end the last line, if unfinished, is handled too.
Result<Flow> read_output(CliExchange& exchange) {
  char chunk[kReadChunkBytes];
  const auto read = read_child_pipe(exchange.child, exchange.child.stdout_fd(), chunk);
  if (!read) return fail(read_failure(read.error().message()));
  if (read->ended) {
    std::string last = std::move(exchange.partial_line);
    exchange.partial_line.clear();
    return last.empty() ? Result<Flow>(Flow::Continue) : handle_line(exchange, last);
  }
  if (read->bytes == 0) return Flow::Continue;
  exchange.output_bytes += read->bytes;
  if (exchange.output_bytes > kMaxCliOutputBytes) {
    return fail(read_failure("输出超过 " + std::to_string(kMaxCliOutputBytes / (1024 * 1024)) + " MiB 上限"));
  }
  const std::size_t unseen = exchange.partial_line.size();
  exchange.partial_line.append(chunk, read->bytes);
  return handle_complete_lines(exchange, unseen);
}

// Reads what standard error holds now, keeping its head. Closed at its end or on a failure: it
// only serves the exit-code message.
void read_stderr(CliExchange& exchange) {
  char chunk[kReadChunkBytes];
  for (;;) {
    const auto read = read_child_pipe(exchange.child, exchange.child.stderr_fd(), chunk);
    if (!read) {
      exchange.child.close_stderr();
      return;
    }
    if (read->ended || read->bytes == 0) return;
    keep_stderr(exchange.stderr_head, std::string_view(chunk, read->bytes));
  }
}

// One wait for the pipes (at most one tick), then the work they are ready for.
Result<Flow> pump_once(CliExchange& exchange) {
  const auto ready = wait_for_child_pipes(exchange.child, wait_limit(exchange));
  if (!ready) return fail(read_failure(ready.error().message()));
  if (ready->input) {
    if (Result<void> written = write_input(exchange); !written) return fail(written.error());
  }
  if (ready->output) {
    Result<Flow> flow = read_output(exchange);
    if (!flow || *flow == Flow::Stop) return flow;
  }
  if (ready->errors) read_stderr(exchange);
  return Flow::Continue;
}

AppError timed_out(const LlmConfig& config) {
  return internal_error("Claude Code CLI 在 " + std::to_string(config.timeout_ms) + " 毫秒内没有完成，已终止");
}

AppError wait_failure(const std::string& cause) { return internal_error("等待 claude 退出失败：" + cause); }

// Feeds the input and reads the output until it ends. Flow::Stop when the caller stopped it;
// the time-out is an error.
Result<Flow> pump_output(CliExchange& exchange, const LlmConfig& config) {
  while (exchange.child.stdout_fd() >= 0) {
    if (exchange.cancelled()) return Flow::Stop;
    if (past_deadline(exchange)) return fail(timed_out(config));
    Result<Flow> flow = pump_once(exchange);
    if (!flow || *flow == Flow::Stop) return flow;
  }
  // Input the child has not read by the end of its output will never be read.
  exchange.child.close_stdin();
  return Flow::Continue;
}

// Waits for the child's exit while draining standard error; Flow::Stop or the time-out as above.
Result<std::pair<Flow, int>> await_exit(CliExchange& exchange, const LlmConfig& config) {
  for (;;) {
    auto exited = exchange.child.try_wait();
    if (!exited) return fail(wait_failure(exited.error()));
    if (*exited) {
      if (exchange.child.stderr_fd() >= 0) read_stderr(exchange);  // what is already in the pipe
      return std::pair{Flow::Continue, **exited};
    }
    if (exchange.cancelled()) return std::pair{Flow::Stop, 0};
    if (past_deadline(exchange)) return fail(timed_out(config));
    if (Result<Flow> flow = pump_once(exchange); !flow) return fail(flow.error());
  }
}

// What the client printed may hold the configured key (its own settings or environment can give
// it the same one): the key is masked in every text taken from it.
Result<CliAnswer> outcome(CliExchange& exchange, int exit_code, const LlmConfig& config) {
  const std::string key = config.api_key ? std::string(trim_unicode(*config.api_key)) : std::string();
  if (exchange.error_message) {
    return fail(internal_error("Claude Code CLI 报错：" + mask_secret(*exchange.error_message, key)));
  }
  if (exit_code != 0) {
    return fail(internal_error("Claude Code CLI 退出码 " + std::to_string(exit_code) + "：" +
                               shown_stderr(exchange.stderr_head, key)));
  }
  if (trim_unicode(exchange.answer).empty()) {
    return fail(
        internal_error("Claude Code CLI 已完成但没有返回内容；请在终端运行 `claude -p` 检查，或改用其他 Provider"));
  }
  return CliAnswer{.text = std::move(exchange.answer), .usage = exchange.usage};
}

// The caller stopped the exchange: the child is killed and the answer so far returned.
Result<CliAnswer> stopped(CliExchange& exchange) {
  exchange.child.terminate();
  if (auto waited = exchange.child.wait(); !waited) return fail(wait_failure(waited.error()));
  return CliAnswer{.text = std::move(exchange.answer), .usage = exchange.usage};
}

}  // namespace

Result<CliAnswer> run_claude_cli(const LlmConfig& config, LlmTask task,
                                 const std::optional<std::filesystem::path>& working_dir,
                                 std::span<const LlmMessage> messages, const CliSink& sink,
                                 const CliCancelTest& cancelled) {
  Result<std::string> input = build_cli_stdin(messages);
  if (!input) return fail(input.error());
  Result<ChildCommand> command = spawn_claude_cli(config, task, working_dir);
  if (!command) return fail(command.error());
  auto child = ChildProcess::start(*command);
  if (!child) return fail(internal_error("启动 claude 失败：" + child.error()));
  // On every early return below, the ChildProcess's destructor kills and reaps the child.
  CliExchange exchange{.child = *child,
                    .input = *input,
                    .sink = sink,
                    .cancelled = cancelled,
                    .deadline = child_deadline_after(config.timeout_ms)};
  Result<Flow> flow = pump_output(exchange, config);
  if (!flow) return fail(flow.error());
  if (*flow == Flow::Stop) return stopped(exchange);
  auto exit = await_exit(exchange, config);
  if (!exit) return fail(exit.error());
  if (exit->first == Flow::Stop) return stopped(exchange);
  return outcome(exchange, exit->second, config);
}

}  // namespace brenlo
