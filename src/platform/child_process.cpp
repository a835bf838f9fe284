#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/file_system.h"

extern char** environ;

namespace brenlo {
namespace {

std::string system_text(int error) { return std::strerror(error); }

// A pipe whose two ends are closed on exec; dup2 in the child clears the flag on the copy.
struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

int open_pipe(Pipe& pipe) {
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) return errno;
  pipe.read_end.reset(ends[0]);
  pipe.write_end.reset(ends[1]);
  return 0;
}

int make_non_blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return errno;
  return 0;
}

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// What the child does between fork and exec: only calls that are safe in the copy of a
// multi-threaded process, and no allocation (everything it needs is made before the fork).
struct ChildSetup {
  pid_t parent = 0;
  int standard_fds[3] = {-1, -1, -1};  // the pipe ends that become its standard streams
  int report_fd = -1;                  // where it writes errno when it cannot run the program
  const char* working_dir = nullptr;
  const char* program = nullptr;
  char* const* argv = nullptr;
};

[[noreturn]] void fail_in_child(const ChildSetup& setup) {
  const int error = errno;
  (void)!::write(setup.report_fd, &error, sizeof error);
  ::_exit(127);
}

// The child ends with the process that started it: the kernel sends it SIGKILL when the parent
// (strictly, the parent's thread that started it) ends, however it ends. A parent that ended
// before the request was made is seen by its id: the child was handed to another process then.
// It gets the pipes as its standard streams and no other descriptor (one left open there, say a
// pipe of another exchange, would keep that exchange from seeing its end), its own working folder
// and process group, an empty signal mask and the default SIGPIPE action (the parent may block or
// ignore SIGPIPE; neither must be passed on).
[[noreturn]] void run_child(const ChildSetup& setup) {
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail_in_child(setup);
  if (::getppid() != setup.parent) ::_exit(127);
  if (::setpgid(0, 0) != 0) fail_in_child(setup);
  for (int target = 0; target < 3; ++target) {
    const int fd = setup.standard_fds[target];
    // dup2 onto itself would keep the close-on-exec flag.
    const int done = fd == target ? ::fcntl(fd, F_SETFD, 0) : ::dup2(fd, target);
    if (done < 0) fail_in_child(setup);
  }
  struct sigaction default_action{};
  default_action.sa_handler = SIG_DFL;
  sigset_t none;
  sigemptyset(&none);
  if (::sigaction(SIGPIPE, &default_action, nullptr) != 0 || ::sigprocmask(SIG_SETMASK, &none, nullptr) != 0 ||
      ::chdir(setup.working_dir) != 0) {
    fail_in_child(setup);
  }
  // The report pipe is closed on exec, like every descriptor above the standard three.
  if (::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) fail_in_child(setup);
  ::execve(setup.program, setup.argv, environ);
  fail_in_child(setup);
}

// The child's errno when it could not run its program, 0 once it runs it (the report pipe closed
// on exec without a word).
int child_start_error(const UniqueFd& report) {
  int error = 0;
  ssize_t count = 0;
  do {
    count = ::read(report.get(), &error, sizeof error);
  } while (count < 0 && errno == EINTR);
  return count == static_cast<ssize_t>(sizeof error) ? error : 0;
}

}  // namespace

std::expected<ChildProcess, std::string> ChildProcess::start(const ChildCommand& command) {
  Pipe in;
  Pipe out;
  Pipe err;
  Pipe report;
  int error = open_pipe(in);
  if (error == 0) error = open_pipe(out);
  if (error == 0) error = open_pipe(err);
  if (error == 0) error = open_pipe(report);
  if (error != 0) return std::unexpected(system_text(error));

  std::vector<char*> argv;
  std::string program = command.program.string();
  argv.push_back(program.data());
  std::vector<std::string> args = command.args;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string working_dir = command.working_dir.string();
  const ChildSetup setup{.parent = ::getpid(),
                         .standard_fds = {in.read_end.get(), out.write_end.get(), err.write_end.get()},
                         .report_fd = report.write_end.get(),
                         .working_dir = working_dir.c_str(),
                         .program = program.c_str(),
                         .argv = argv.data()};

  ChildProcess child;
  child.pid_ = ::fork();
  if (child.pid_ < 0) return std::unexpected(system_text(errno));
  if (child.pid_ == 0) run_child(setup);
  child.reaped_ = false;
  // Set here as well, so that the group exists before terminate() can be called.
  (void)::setpgid(child.pid_, child.pid_);
  report.write_end.reset();
  error = child_start_error(report.read_end);
  if (error != 0) return std::unexpected(system_text(error));  // the destructor reaps the child
  child.stdin_ = std::move(in.write_end);
  child.stdout_ = std::move(out.read_end);
  child.stderr_ = std::move(err.read_end);
  for (int fd : {child.stdin_fd(), child.stdout_fd(), child.stderr_fd()}) {
    error = make_non_blocking(fd);
    if (error != 0) return std::unexpected(system_text(error));  // the destructor ends the child
  }
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      reaped_(std::exchange(other.reaped_, true)),
      stdin_(std::move(other.stdin_)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)) {}

ChildProcess::~ChildProcess() {
  close_stdin();
  close_stdout();
  close_stderr();
  if (!reaped_) {
    terminate();
    (void)wait();
  }
}

void ChildProcess::close_stdin() { stdin_.reset(); }
void ChildProcess::close_stdout() { stdout_.reset(); }
void ChildProcess::close_stderr() { stderr_.reset(); }

void ChildProcess::terminate() {
  // Only before the child is reaped: afterwards its id may belong to another process.
  if (!reaped_) ::kill(-pid_, SIGKILL);
}

std::expected<std::optional<int>, std::string> ChildProcess::try_wait() {
  if (reaped_) return std::unexpected(std::string("child already waited for"));
  int status = 0;
  pid_t result = 0;
  do {
    result = ::waitpid(pid_, &status, WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result < 0) {
    const int error = errno;
    if (error == ECHILD) reaped_ = true;  // someone else reaped it: nothing left to wait for
    return std::unexpected(system_text(error));
  }
  if (result == 0) return std::optional<int>();
  reaped_ = true;
  return std::optional<int>(exit_code_of(status));
}

std::expected<int, std::string> ChildProcess::wait() {
  if (reaped_) return std::unexpected(std::string("child already waited for"));
  int status = 0;
  pid_t result = 0;
  do {
    result = ::waitpid(pid_, &status, 0);
  } while (result < 0 && errno == EINTR);
  reaped_ = true;  // after an error other than EINTR there is nothing left to wait for either
  if (result < 0) return std::unexpected(system_text(errno));
  return exit_code_of(status);
}

std::expected<ChildPipesReady, std::error_code> wait_for_child_pipes(const ChildProcess& child,
                                                                    std::chrono::milliseconds timeout) {
  std::array<pollfd, 3> fds{};
  nfds_t count = 0;
  for (const auto& [fd, events] : {std::pair{child.stdin_fd(), POLLOUT}, std::pair{child.stdout_fd(), POLLIN},
                                  std::pair{child.stderr_fd(), POLLIN}}) {
    if (fd >= 0) fds[count++] = pollfd{.fd = fd, .events = static_cast<short>(events), .revents = 0};
  }
  const std::int64_t longest = std::numeric_limits<int>::max();
  const int wait_ms = timeout.count() < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(timeout.count(), longest));
  if (::poll(fds.data(), count, wait_ms) < 0) {
    if (errno == EINTR) return ChildPipesReady{};
    return std::unexpected(last_system_error());
  }
  ChildPipesReady ready;
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    if (fds[i].fd == child.stdin_fd()) ready.input = true;
    if (fds[i].fd == child.stdout_fd()) ready.output = true;
    if (fds[i].fd == child.stderr_fd()) ready.errors = true;
  }
  return ready;
}

std::expected<PipeRead, std::error_code> read_child_pipe(ChildProcess& child, int fd, std::span<char> buffer) {
  for (;;) {
    const ssize_t count = ::read(fd, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno == EAGAIN) return PipeRead{};
    if (count < 0) return std::unexpected(last_system_error());
    if (count > 0) return PipeRead{.bytes = static_cast<std::size_t>(count)};
    fd == child.stdout_fd() ? child.close_stdout() : child.close_stderr();
    return PipeRead{.ended = true};
  }
}

// A write to a pipe whose reader is gone raises SIGPIPE, which would end the whole program: the
// signal is blocked on this thread for the write, and one it left pending is taken away.
std::expected<std::size_t, std::error_code> write_child_input(ChildProcess& child, std::string_view bytes) {
  sigset_t pipe_signal;
  sigset_t previous;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  const ssize_t written = ::write(child.stdin_fd(), bytes.data(), bytes.size());
  const int error = errno;
  if (written < 0 && error == EPIPE) {
    const timespec no_wait{};
    while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (written >= 0) return static_cast<std::size_t>(written);
  if (error == EAGAIN || error == EINTR) return 0;
  return std::unexpected(std::error_code(error, std::generic_category()));
}

bool drain_child_pipe(ChildProcess& child, int fd, std::string* kept, std::size_t max_kept) {
  char chunk[64 * 1024];
  for (;;) {
    const auto read = read_child_pipe(child, fd, chunk);
    if (!read) {
      errno = read.error().value();
      return false;
    }
    if (read->ended || read->bytes == 0) return true;
    if (kept != nullptr && kept->size() < max_kept) {
      kept->append(chunk, std::min(read->bytes, max_kept - kept->size()));
    }
  }
}

std::expected<ChildRun, std::string> run_to_end(ChildProcess& child) {
  child.close_stdin();
  ChildRun run;
  while (child.stdout_fd() >= 0 || child.stderr_fd() >= 0) {
    const auto ready = wait_for_child_pipes(child, std::chrono::milliseconds(-1));
    if (!ready) return std::unexpected(ready.error().message());
    if (ready->output && !drain_child_pipe(child, child.stdout_fd(), &run.output)) {
      return std::unexpected(system_text(errno));
    }
    if (ready->errors && !drain_child_pipe(child, child.stderr_fd(), nullptr)) {
      return std::unexpected(system_text(errno));
    }
  }
  auto exit_code = child.wait();
  if (!exit_code) return std::unexpected(exit_code.error());
  run.exit_code = *exit_code;
  return run;
}

std::optional<std::chrono::steady_clock::time_point> child_deadline_after(std::uint64_t timeout_ms) {
  using Clock = std::chrono::steady_clock;
  if (timeout_ms == 0) return std::nullopt;
  const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - Clock::now());
  if (timeout_ms >= static_cast<std::uint64_t>(limit.count())) return std::nullopt;
  return Clock::now() + std::chrono::milliseconds(timeout_ms);
}

}  // namespace brenlo
