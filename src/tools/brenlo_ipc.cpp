// brenlo-ipc: the back end without windows. Reads one JSON request per line on stdin,
//   {"cmd": "ping", "args": {...}}
// and prints one JSON line per reply, {"ok": <value>} or {"err": "<text>"}. Messages posted on a
// channel print as {"channel": <id>, "message": <value>}; a channel argument is given as its id.
// Requests run one after another: an asynchronous command's reply is awaited before the next line.
// At the end of input it waits for the jobs that requests started (their channels keep printing),
// then writes the search index that its searches hold in memory (for at most 10 s).
// At start it prepares the back end as the desktop program does (first repository, stored UI
// language, path guard ready, temporary files of cut-short saves swept), before the first request.
#include <condition_variable>
#include <initializer_list>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ai_state/app_context.h"
#include "commands/bindings.h"
#include "config/backend_start.h"
#include "lib/dispatch.h"
#include "lib/json.h"
#include "lib/runtime.h"
#include "path_guard/path_guard.h"
#include "platform/this_process.h"
#include "search/startup.h"

namespace {

using brenlo::Json;

std::mutex output_mutex;

// Prints the pieces as one line; false once standard output can no longer be written. A reply is
// printed in pieces so that a large one is never copied into a line of its own.
bool print_line(std::initializer_list<std::string_view> pieces) {
  std::lock_guard lock(output_mutex);
  for (std::string_view piece : pieces) std::cout << piece;
  std::cout << '\n' << std::flush;
  return static_cast<bool>(std::cout);
}

bool print_line(const std::string& line) { return print_line({line}); }

std::string error_line(const std::string& text) {
  Json line = Json::object();
  line["err"] = text;
  return brenlo::dump_compact(line);
}

std::optional<brenlo::Channel> open_channel(const Json& reference) {
  if (!reference.is_number_unsigned()) return std::nullopt;
  const auto id = reference.get<std::uint64_t>();
  return brenlo::Channel{id, [id](const Json& message) {
                           Json line = Json::object();
                           line["channel"] = id;
                           line["message"] = message;
                           return print_line(brenlo::dump_compact(line));
                         }};
}

// Runs one request line and prints its reply; returns once the reply is printed.
void handle_line(brenlo::AppContext& app, const std::string& text) {
  std::string parse_error;
  const auto request = brenlo::parse_json(text, &parse_error);
  if (!request || !request->is_object() || !request->contains("cmd") || !(*request)["cmd"].is_string()) {
    print_line(error_line(request ? "request must be an object with a string \"cmd\"" : parse_error));
    return;
  }
  const std::string name = (*request)["cmd"].get<std::string>();
  Json payload = request->value("args", Json::object());

  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  auto respond = [&](brenlo::IpcReply reply) {
    print_line({reply.ok ? "{\"ok\":" : "{\"err\":", reply.json, "}"});
    std::lock_guard lock(mutex);
    done = true;
    answered.notify_one();
  };
  if (!brenlo::dispatch_command(app, {name, std::move(payload), respond, open_channel, ""})) {
    print_line(error_line(brenlo::unknown_command_text(name)));
    return;
  }
  std::unique_lock lock(mutex);
  answered.wait(lock, [&] { return done; });
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  // Reading stdin would otherwise flush stdout first, outside the output lock, while a job's thread
  // may be printing: two flushes of one buffer write its line twice.
  std::cin.tie(nullptr);
  brenlo::bind_all_commands();
  brenlo::sweep_repository_temporary_files(brenlo::repository_roots(brenlo::start_backend_state()));
  static brenlo::AppContext app;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    handle_line(app, line);
  }
  // A job that a request started (an ingest) reports over its channel after the reply: let it end.
  brenlo::wait_for_async_tasks();
  if (!brenlo::search::write_held_shards_before_exit()) {
    // The writer is still at work: end here rather than run the static destructors under it.
    std::cout.flush();
    brenlo::exit_immediately(0);
  }
  return 0;
}
