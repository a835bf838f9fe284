// A child process started from an argument vector, never through a shell, with its three
// standard streams piped to the parent (the parent's ends are non-blocking and closed on exec).
// The child runs in a process group of its own, so terminating it also ends whatever it started.
// The ChildProcess owns the child: destroying it terminates and reaps a child that has not been
// waited for, so no child outlives its owner.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "llm/cli/claude_command.h"

namespace brenlo {

// When a wait of `timeout_ms` from now on a child ends: none for 0 (no limit) or for a limit too
// far away to represent.
std::optional<std::chrono::steady_clock::time_point> child_deadline_after(std::uint64_t timeout_ms);

class ChildProcess {
 public:
  // Starts `command` in its working folder with this process's environment. The error is the
  // system's text (a missing program, a folder that cannot be entered, no resources).
  static std::expected<ChildProcess, std::string> start(const ChildCommand& command);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ~ChildProcess();

  // The parent's ends of the pipes; -1 once closed.
  int stdin_fd() const { return stdin_fd_; }
  int stdout_fd() const { return stdout_fd_; }
  int stderr_fd() const { return stderr_fd_; }
  void close_stdin();
  void close_stdout();
  void close_stderr();

  // Kills the child's process group at once; the child must still be waited for.
  void terminate();

  // The exit code once the child has ended (128 + the signal's number when a signal ended it),
  // nullopt while it runs. The error is the system's text.
  std::expected<std::optional<int>, std::string> try_wait();

  // Blocks until the child has ended; its exit code as try_wait gives it.
  std::expected<int, std::string> wait();

 private:
  ChildProcess() = default;

  pid_t pid_ = -1;
  bool reaped_ = true;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
};

}  // namespace brenlo
