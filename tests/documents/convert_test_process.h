// Runs a program for a test (qpdf to make fixtures, brenlo-ipc to drive the back end) with an
// argument vector, never a shell: feeds it `input` on stdin and collects its stdout.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace brenlo::testing {

// The exit code stays -1 unless the program ended by itself, so death by a signal is not mistaken
// for success.
struct ProgramRun {
  int exit_code = -1;
  std::string output;
};

// `environment` entries replace or add variables; a nullopt value removes one.
inline ProgramRun run_program(const std::vector<std::string>& argv, const std::string& input = {},
                              const std::map<std::string, std::optional<std::string>>& environment = {}) {
  std::vector<std::string> env_text;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // Inherited variables named in `environment` are left out here, so a replaced one does not
    // appear twice and a removed one does not come back.
    if (!environment.contains(text.substr(0, text.find('=')))) env_text.push_back(text);
  }
  for (const auto& [name, value] : environment) {
    if (value) env_text.push_back(name + "=" + *value);
  }
  // Pointers are taken only once the strings are complete, because a growing vector would move
  // them. Both arrays must end with a null pointer.
  std::vector<char*> env_pointers, arg_pointers;
  for (auto& text : env_text) env_pointers.push_back(text.data());
  env_pointers.push_back(nullptr);
  std::vector<std::string> args = argv;
  for (auto& arg : args) arg_pointers.push_back(arg.data());
  arg_pointers.push_back(nullptr);

  int to_child[2], from_child[2];
  // Close-on-exec keeps the child from inheriting the spare pipe ends. Holding the write end of
  // its own stdin, it would never see end of input. The copies made by dup2 stay open.
  if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
  pid_t pid = 0;
  // Searches PATH for the program and returns an error number instead of setting errno.
  const int spawned = ::posix_spawnp(&pid, arg_pointers[0], &actions, nullptr, arg_pointers.data(),
                                     env_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(to_child[0]);
  ::close(from_child[1]);
  if (spawned != 0) {
    ::close(to_child[1]);
    ::close(from_child[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  // A write may take only part of the input, so the loop continues from the bytes already sent.
  for (std::size_t done = 0; done < input.size();) {
    const ssize_t wrote = ::write(to_child[1], input.data() + done, input.size() - done);
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
  ::close(to_child[1]);
  ProgramRun run;
  char buffer[4096];
  for (ssize_t got; (got = ::read(from_child[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, got);
  ::close(from_child[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace brenlo::testing
