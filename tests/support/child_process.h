// Runs a program for a test (qpdf to make fixtures, brenlo-ipc to drive the back end) with an
// argument vector, never a shell: feeds it `input` on stdin and collects its stdout.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace brenlo::testing {

struct ProgramRun {
  int exit_code = -1;
  std::string output;
};

using Environment = std::map<std::string, std::optional<std::string>>;

// A started program with a pipe to its stdin and one from its stdout.
class ChildProcess {
 public:
  // `environment` entries replace or add variables; a nullopt value removes one.
  ChildProcess(const std::vector<std::string>& argv, const Environment& environment = {}) {
    std::vector<std::string> env_text;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      if (!environment.contains(text.substr(0, text.find('=')))) env_text.push_back(text);
    }
    for (const auto& [name, value] : environment) {
      if (value) env_text.push_back(name + "=" + *value);
    }
    std::vector<char*> env_pointers, arg_pointers;
    for (auto& text : env_text) env_pointers.push_back(text.data());
    env_pointers.push_back(nullptr);
    std::vector<std::string> args = argv;
    for (auto& arg : args) arg_pointers.push_back(arg.data());
    arg_pointers.push_back(nullptr);

    int to_child[2], from_child[2];
    if (::pipe2(to_child, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (::pipe2(from_child, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    const int spawned = ::posix_spawnp(&pid_, arg_pointers[0], &actions, nullptr, arg_pointers.data(),
                                       env_pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    input_ = to_child[1];
    output_ = from_child[0];
    if (spawned != 0) {
      close_input();
      ::close(output_);
      throw std::runtime_error("cannot start " + argv[0]);
    }
  }
  ~ChildProcess() {
    close_input();
    ::close(output_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  void write(const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t wrote = ::write(input_, text.data() + done, text.size() - done);
      if (wrote <= 0) return;
      done += static_cast<std::size_t>(wrote);
    }
  }
  void close_input() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }
  // The next line of output without its "\n"; what is left at the end of the output.
  std::string read_line() {
    for (;;) {
      const std::size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
      }
      char buffer[4096];
      const ssize_t got = ::read(output_, buffer, sizeof buffer);
      if (got <= 0) return std::exchange(pending_, {});
      pending_.append(buffer, static_cast<std::size_t>(got));
    }
  }
  std::string read_all() {
    std::string out = std::exchange(pending_, {});
    char buffer[4096];
    for (ssize_t got; (got = ::read(output_, buffer, sizeof buffer)) > 0;) out.append(buffer, got);
    return out;
  }
  // Waits for the end of the program; its exit code, -1 when it did not exit normally. With
  // `usage`, also the resources the program used.
  int wait(rusage* usage = nullptr) {
    close_input();
    int status = 0;
    ::wait4(pid_, &status, 0, usage);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string pending_;
};

// Runs a program to its end with `input` on stdin.
inline ProgramRun run_program(const std::vector<std::string>& argv, const std::string& input = {},
                              const Environment& environment = {}) {
  ChildProcess child(argv, environment);
  child.write(input);
  child.close_input();
  ProgramRun run;
  run.output = child.read_all();
  run.exit_code = child.wait();
  return run;
}

}  // namespace brenlo::testing
