/*
 * Runs the client with its version option under one time limit and returns what it printed. The
 * order matters: input is closed, both output pipes are drained to their end, and only then is the
 * exit code awaited, because a child blocked on a full pipe would never exit. Reading and waiting
 * share one deadline, so together they stay within the limit.
 */
#include "llm/client/connection_test_probe.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "lib/text.h"
#include "platform/child_process.h"
#include "llm/client/http_transport_detail.h"

namespace brenlo {
namespace {

using Clock = std::chrono::steady_clock;

// A version is one short line; output beyond this is read and dropped.
constexpr std::size_t kMaxVersionBytes = 64 * 1024;

AppError probe_failure(const std::string& cause) { return internal_error("探测 claude 版本失败：" + cause); }

AppError timed_out(std::uint64_t timeout_ms) {
  return probe_failure("在 " + std::to_string(timeout_ms) + " 毫秒内没有完成，已终止");
}

// Gives -1 when there is no deadline, and otherwise the time left, between 0 and 1000 ms. Rounding
// up turns 0.3 ms into 1, which avoids a busy loop of zero waits; 2500 ms becomes 1000 and the
// caller's loop asks again.
std::chrono::milliseconds wait_limit(const std::optional<Clock::time_point>& deadline) {
  if (!deadline) return std::chrono::milliseconds(-1);
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
  return std::clamp(left, std::chrono::milliseconds(0), std::chrono::milliseconds(1000));
}

// Reads both output pipes until the child closes them or the deadline passes.
Result<std::string> read_outputs(ChildProcess& child, const std::optional<Clock::time_point>& deadline,
                                 std::uint64_t timeout_ms) {
  std::string output;
  while (child.stdout_fd() >= 0 || child.stderr_fd() >= 0) {
    // Checked on every round, so a child that keeps writing cannot outrun the limit.
    if (deadline && Clock::now() >= *deadline) {
      return fail(timed_out(timeout_ms));
    }
    const auto ready = wait_for_child_pipes(child, wait_limit(deadline));
    if (!ready) return fail(probe_failure(ready.error().message()));
    if (ready->output && !drain_child_pipe(child, child.stdout_fd(), &output, kMaxVersionBytes)) {
      return fail(probe_failure(std::strerror(errno)));
    }
    // With no buffer to fill, the bytes are dropped, but they must still be read or the child
    // could block on this pipe.
    if (ready->errors && !drain_child_pipe(child, child.stderr_fd(), nullptr)) {
      return fail(probe_failure(std::strerror(errno)));
    }
  }
  return output;
}

// A child may close its output and still run on; the deadline bounds that wait too.
Result<int> wait_for_exit(ChildProcess& child, const std::optional<Clock::time_point>& deadline,
                          std::uint64_t timeout_ms) {
  if (!deadline) {
    auto code = child.wait();
    if (!code) return fail(probe_failure(code.error()));
    return *code;
  }
  for (;;) {
    // There are three outcomes: a failed wait, an empty value while the child still runs, or its
    // exit code. Asking before looking at the clock lets a child that ended right at the deadline
    // still count as finished.
    auto code = child.try_wait();
    if (!code) return fail(probe_failure(code.error()));
    if (*code) return **code;
    if (Clock::now() >= *deadline) return fail(timed_out(timeout_ms));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

Result<std::string> probe_claude_version(const std::filesystem::path& program, std::uint64_t timeout_ms) {
  std::error_code ignored;
  std::filesystem::path current = std::filesystem::current_path(ignored);
  // If the current folder cannot be determined the path is empty, and "." stands in for it.
  if (current.empty()) current = ".";
  auto child = ChildProcess::start(ChildCommand{.program = program, .args = {"--version"}, .working_dir = current});
  if (!child) return fail(probe_failure(child.error()));
  // The child sees end of input at once, so it cannot hang waiting for some.
  child->close_stdin();

  // On an early return the child is ended and reaped by its owner.
  const std::optional<Clock::time_point> deadline = child_deadline_after(timeout_ms);
  auto output = read_outputs(*child, deadline, timeout_ms);
  if (!output) return output;
  auto exit_code = wait_for_exit(*child, deadline, timeout_ms);
  if (!exit_code) return fail(exit_code.error());
  // Output is returned for exit code 0 alone; for another code, whatever was printed is discarded.
  if (*exit_code != 0) return fail(internal_error("claude --version 执行失败"));
  return std::string(trim_unicode(utf8_lossy(*output)));
}

}  // namespace brenlo
