// A child process started from an argument vector, never through a shell, with its three
// standard streams piped to the parent (the parent's ends are non-blocking and closed on exec).
// The child runs in a process group of its own, so terminating it also ends whatever it started.
// The ChildProcess owns the child: destroying it terminates and reaps a child that has not been
// waited for, so no child outlives its owner. The child also ends with this process however it
// ends (a signal, SIGKILL included): the kernel kills it when the thread that started it ends, so
// start a child from a thread that outlives it (the one that waits for it).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/unique_fd.h"

namespace brenlo {

struct ChildCommand {
  std::filesystem::path program;  // absolute
  std::vector<std::string> args;  // without the program itself
  std::filesystem::path working_dir;
};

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
  int stdin_fd() const { return stdin_.get(); }
  int stdout_fd() const { return stdout_.get(); }
  int stderr_fd() const { return stderr_.get(); }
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
  UniqueFd stdin_;
  UniqueFd stdout_;
  UniqueFd stderr_;
};

// Which of the child's open pipes are ready: its standard input takes more bytes; an output pipe
// holds bytes, has ended or failed (a read will say which).
struct ChildPipesReady {
  bool input = false;
  bool output = false;
  bool errors = false;
};

// Waits until one of the child's open pipes is ready or `timeout` has passed (negative: no limit).
// Nothing is ready after the time-out or when a signal cut the wait short.
std::expected<ChildPipesReady, std::error_code> wait_for_child_pipes(const ChildProcess& child,
                                                                    std::chrono::milliseconds timeout);

// One read of a child's output pipe.
struct PipeRead {
  std::size_t bytes = 0;  // 0 when nothing is there yet
  bool ended = false;     // the child closed its end; the pipe is closed here too
};

// Reads what the child's output pipe `fd` (stdout_fd or stderr_fd) holds now into `buffer`,
// without blocking.
std::expected<PipeRead, std::error_code> read_child_pipe(ChildProcess& child, int fd, std::span<char> buffer);

// Writes as much of `bytes` to the child's standard input as the pipe takes now, without blocking:
// the number of bytes taken (0 when the pipe is full). A child that has closed its end gives
// std::errc::broken_pipe; it never raises SIGPIPE in this process.
std::expected<std::size_t, std::error_code> write_child_input(ChildProcess& child, std::string_view bytes);

// Reads what one of the child's output pipes (`fd`) holds now without blocking, appending it to
// `kept`, when given, up to `max_kept` bytes in all (the rest is read and dropped); closes the
// pipe at its end. False when the read failed (errno says why).
bool drain_child_pipe(ChildProcess& child, int fd, std::string* kept,
                      std::size_t max_kept = std::numeric_limits<std::size_t>::max());

// What a child wrote on its standard output and how it ended.
struct ChildRun {
  int exit_code = -1;  // as ChildProcess::wait gives it
  std::string output;
};

// Closes the child's standard input, reads its standard output to the end while its standard
// error is read and dropped (so a chatty child never blocks on a full pipe), then waits for it.
// Blocks as long as the child keeps its output open: bound the child itself. The error is the
// system's text.
std::expected<ChildRun, std::string> run_to_end(ChildProcess& child);

}  // namespace brenlo
