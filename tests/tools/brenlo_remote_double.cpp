// brenlo-remote-double: the test double of the remote project service as a program of its own, for
// the end-to-end tests that run it beside the real window.
//
//   brenlo-remote-double [--port <n>] [--replies <file.json>]
//
// Listens on 127.0.0.1 (port 0, the default, lets the system choose), prints its base URL as one
// line on stdout once listening, and serves until SIGTERM, SIGINT or the end of its stdin (so it
// also ends with the harness that started it). It is programmed over HTTP under /__double/ (see
// support/remote_double_control.h); --replies programs a reply or a list of them in that same form
// before the URL is printed. Exits 0 after a stop, 1 when it cannot listen, 2 on bad arguments or
// a bad replies file, with the reason on stderr.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atomic_file.h"
#include "support/remote_double.h"
#include "support/remote_double_control.h"

namespace {

using brenlo::testing::ProgrammedReply;

constexpr std::string_view kUsage = "usage: brenlo-remote-double [--port <0-65535>] [--replies <file.json>]";

struct Options {
  int port = 0;
  std::optional<std::string> replies_file;
};

std::optional<int> parse_port(std::string_view text) {
  int port = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) return std::nullopt;
  return port;
}

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int index = 1; index < argc; ++index) {
    const std::string_view flag = argv[index];
    if (index + 1 >= argc) return std::nullopt;
    const std::string_view value = argv[++index];
    if (flag == "--port") {
      const auto port = parse_port(value);
      if (!port) return std::nullopt;
      options.port = *port;
    } else if (flag == "--replies") {
      options.replies_file = std::string(value);
    } else {
      return std::nullopt;
    }
  }
  return options;
}

std::optional<std::vector<ProgrammedReply>> load_replies(const std::string& file) {
  std::string text;
  if (const std::error_code error = brenlo::read_file(file, text)) {
    std::cerr << "brenlo-remote-double: cannot read " << file << ": " << error.message() << '\n';
    return std::nullopt;
  }
  auto replies = brenlo::testing::parse_double_replies(text);
  if (!replies) {
    std::cerr << "brenlo-remote-double: " << file << ": " << replies.error() << '\n';
    return std::nullopt;
  }
  return std::move(*replies);
}

// Blocks until SIGTERM or SIGINT arrives (both must be blocked in every thread) or stdin ends;
// what comes in on stdin before its end is read and dropped.
void wait_for_stop(const sigset_t& stop_signals) {
  const int signals = ::signalfd(-1, &stop_signals, SFD_CLOEXEC);
  pollfd watched[] = {{STDIN_FILENO, POLLIN, 0}, {signals, POLLIN, 0}};
  for (;;) {
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (watched[1].revents != 0) break;
    if (watched[0].revents != 0) {
      char buffer[4096];
      if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;  // the end of stdin, or no stdin at all
    }
  }
  ::close(signals);
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse_options(argc, argv);
  if (!options) {
    std::cerr << kUsage << '\n';
    return 2;
  }
  std::vector<ProgrammedReply> replies;
  if (options->replies_file) {
    auto loaded = load_replies(*options->replies_file);
    if (!loaded) return 2;
    replies = std::move(*loaded);
  }

  // Blocked before the server starts its threads, so that only the signalfd sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);  // a reader that went away must not end the program mid-reply

  std::optional<brenlo::testing::RemoteDouble> service;
  try {
    service.emplace(options->port);
  } catch (const std::exception& error) {
    std::cerr << "brenlo-remote-double: " << error.what() << '\n';
    return 1;
  }
  brenlo::testing::attach_double_control(*service);
  brenlo::testing::program_replies(*service, replies);
  std::cout << service->base_url() << std::endl;

  wait_for_stop(stop_signals);
  service.reset();
  return 0;
}
