// A stand-in for the `claude` command-line client in tests. Put on a test PATH under the name
// "claude", it plays back the scenario file named by FAKE_CLAUDE_SCENARIO, one step per line:
//   read-stdin        read standard input to its end
//   out <text>        print <text> and "\n" on standard output
//   out-raw <text>    print <text> alone (a last line without its line feed)
//   err <text>        print <text> and "\n" on standard error
//   close-stdout      close standard output (and go on running)
//   flood <bytes>     print that many "x" on standard output
//   sleep <ms>        wait
//   exit <code>       end with that code (the default is 0 at the end of the scenario)
// When FAKE_CLAUDE_RECORD names a path prefix, it records what it was given there: ".args" (the
// arguments, each followed by a NUL byte), ".cwd" (its working folder), ".pid" (its process id)
// ".stdin" (what read-stdin read) and ".fds" (the descriptors above standard error it was started
// with, each followed by a space).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace {

void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written <= 0) std::exit(3);  // the reader went away
    done += static_cast<std::size_t>(written);
  }
}

void record(const char* prefix, const std::string& suffix, const std::string& content) {
  if (prefix == nullptr) return;
  std::ofstream(std::string(prefix) + suffix, std::ios::binary) << content;
}

std::string read_stdin() {
  std::ostringstream input;
  input << std::cin.rdbuf();
  return input.str();
}

void flood(std::size_t bytes) {
  const std::string block(64 * 1024, 'x');
  for (; bytes > block.size(); bytes -= block.size()) write_all(STDOUT_FILENO, block);
  write_all(STDOUT_FILENO, block.substr(0, bytes));
}

// Runs one scenario step; returns the exit code when the step ends the program.
std::optional<int> run_step(const std::string& step, const char* record_prefix) {
  const std::size_t space = step.find(' ');
  const std::string verb = step.substr(0, space);
  const std::string rest = space == std::string::npos ? std::string() : step.substr(space + 1);
  if (verb == "read-stdin") record(record_prefix, ".stdin", read_stdin());
  if (verb == "out") write_all(STDOUT_FILENO, rest + "\n");
  if (verb == "out-raw") write_all(STDOUT_FILENO, rest);
  if (verb == "err") write_all(STDERR_FILENO, rest + "\n");
  if (verb == "close-stdout") ::close(STDOUT_FILENO);
  if (verb == "flood") flood(std::stoull(rest));
  if (verb == "sleep") std::this_thread::sleep_for(std::chrono::milliseconds(std::stoll(rest)));
  if (verb == "exit") return std::stoi(rest);
  return std::nullopt;
}

// Looked at first thing, before this program opens anything of its own.
std::string inherited_descriptors() {
  std::string list;
  for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) list += std::to_string(fd) + " ";
  }
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string descriptors = inherited_descriptors();
  const char* record_prefix = std::getenv("FAKE_CLAUDE_RECORD");
  std::string args;
  for (int i = 1; i < argc; ++i) args += std::string(argv[i]) + '\0';
  record(record_prefix, ".args", args);
  record(record_prefix, ".cwd", std::filesystem::current_path().string());
  record(record_prefix, ".pid", std::to_string(::getpid()));
  record(record_prefix, ".fds", descriptors);

  const char* scenario_path = std::getenv("FAKE_CLAUDE_SCENARIO");
  if (scenario_path == nullptr) {
    std::cerr << "FAKE_CLAUDE_SCENARIO is not set\n";
    return 4;
  }
  std::ifstream scenario(scenario_path, std::ios::binary);
  std::string step;
  while (std::getline(scenario, step)) {
    if (std::optional<int> code = run_step(step, record_prefix)) return *code;
  }
  return 0;
}
